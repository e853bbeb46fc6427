# Key material of the enciphered data-file layer, as build settings in hexadecimal. The client and
# the embrpack tool are built with the same values, and a data directory packed with one set can
# only be read by a client built with that set. The sealed message holds the type-1 key (32 bytes)
# and vector (16 bytes), each byte combined with the hidden byte by exclusive or, enciphered with
# the type-0 key and vector: change the type-0 key, its vector or the hidden byte and the message
# must be sealed again ("embrpack seal <type-1 key> <type-1 vector>" prints it).
set(EMBR_DATA_KEY "512694c613a8828099d4ace1ea0ca6d72430ca290ee69a27225ae5536998f6fb"
    CACHE STRING "Type-0 data-file key: AES-256, 32 bytes in hexadecimal")
set(EMBR_DATA_IV "df2619cf56a15c70a5e3c7a34726a5ae"
    CACHE STRING "Type-0 data-file initialisation vector: 16 bytes in hexadecimal")
set(EMBR_DATA_SEALED_MSG "ba8deed79e65a58566eee43a4cad7df154e84fb1dc7eb8242ddd771299e59235be149a8c307c3cf4db302d17809d79efb8dc6a67c2751f761abf727aea1f2034"
    CACHE STRING "Sealed message that carries the type-1 key and vector, in hexadecimal")
set(EMBR_DATA_HIDDEN_BYTE "40"
    CACHE STRING "One-byte constant the sealed message is combined with, in hexadecimal")

function(embr_check_hex name bytes)
  string(LENGTH "${${name}}" length)
  math(EXPR expected "${bytes} * 2")
  if(NOT "${${name}}" MATCHES "^[0-9A-Fa-f]*$" OR NOT length EQUAL expected)
    message(FATAL_ERROR "${name} must be ${bytes} bytes written as ${expected} hexadecimal digits")
  endif()
endfunction()
embr_check_hex(EMBR_DATA_KEY 32)
embr_check_hex(EMBR_DATA_IV 16)
embr_check_hex(EMBR_DATA_HIDDEN_BYTE 1)
string(LENGTH "${EMBR_DATA_SEALED_MSG}" embr_sealed_length)
math(EXPR embr_sealed_remainder "${embr_sealed_length} % 32")
if(NOT EMBR_DATA_SEALED_MSG MATCHES "^[0-9A-Fa-f]+$" OR embr_sealed_length LESS 128 OR NOT embr_sealed_remainder EQUAL 0)
  message(FATAL_ERROR "EMBR_DATA_SEALED_MSG must be whole 16-byte blocks in hexadecimal of at least 64 bytes (48 bytes of key and vector, then padding)")
endif()

# Only the one source file that turns them into bytes sees them.
set(EMBR_DATA_KEY_DEFINITIONS
    EMBR_DATA_KEY="${EMBR_DATA_KEY}"
    EMBR_DATA_IV="${EMBR_DATA_IV}"
    EMBR_DATA_SEALED_MSG="${EMBR_DATA_SEALED_MSG}"
    EMBR_DATA_HIDDEN_BYTE="${EMBR_DATA_HIDDEN_BYTE}")
