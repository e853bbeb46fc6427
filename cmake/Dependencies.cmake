# The third-party libraries of the client, found once for every area. Each area links the
# imported targets it needs; nothing here is linked by default.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system filesystem thread chrono date_time)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(X11 REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)

# The Lua 5.2 bit32 library built for the Lua 5.1 interface.
find_library(LUA_BIT32_LIBRARY NAMES lua5.1-bit32 REQUIRED)
add_library(embr::bit32 UNKNOWN IMPORTED)
set_target_properties(embr::bit32 PROPERTIES IMPORTED_LOCATION ${LUA_BIT32_LIBRARY})

find_path(MINIAUDIO_INCLUDE_DIR miniaudio.h PATH_SUFFIXES miniaudio REQUIRED)
add_library(embr::miniaudio INTERFACE IMPORTED)
set_target_properties(embr::miniaudio PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${MINIAUDIO_INCLUDE_DIR})
