#pragma once

#include <string>

// A data directory of the program's own: a fresh directory under $TMPDIR (else /tmp) that is the
// write directory and the one search path of g_resources, with the data-file keys installed. What
// a target writes here is read back through the same enciphered layer the client reads its data
// with, and the engine's log is silenced (see FuzzLog). The directory goes, with everything in it,
// when the workspace does; a program that crashes leaves it behind in $TMPDIR (tools/fuzz.sh gives
// each run a $TMPDIR of its own).
class FuzzWorkspace {
public:
    FuzzWorkspace();
    ~FuzzWorkspace();
    FuzzWorkspace(const FuzzWorkspace&) = delete;
    FuzzWorkspace& operator=(const FuzzWorkspace&) = delete;

    // The real path of the directory.
    const std::string& dir() const { return m_dir; }

    // A file of the virtual tree ("/name"), enciphered with the machine its extension picks.
    void writeEncoded(const std::string& name, const std::string& plain);
    // A file of the virtual tree written as the bytes are, for what is read without deciphering.
    void writePlain(const std::string& name, const std::string& bytes);

private:
    std::string m_dir;
};
