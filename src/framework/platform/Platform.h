#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Operating-system services for the engine and its scripts: processes, files in the user's terms,
// the desktop's "open" action, a file-open dialog and system information. Stateless: every call
// stands alone and reports failure through its result only (false, 0 or the empty text).
// All text in and out is UTF-8; paths use "/".
class Platform {
public:
    // Starts the program with exactly these arguments (no shell, no quoting): true when it started.
    bool spawnProcess(const std::string& process, const std::vector<std::string>& args);
    int getProcessId();

    // A process is found by the class name of its top-level window (WM_CLASS), the way the client
    // names its own window after the compact name.
    bool isProcessRunning(const std::string& name);
    bool killProcess(const std::string& name);

    // Both end with "/".
    std::string getTempPath();
    std::string getCurrentDir();

    bool fileExists(const std::string& file);
    bool copyFile(const std::string& from, const std::string& to);
    bool removeFile(const std::string& file);
    // 100-nanosecond intervals since 1601-01-01 UTC; 0 when the file cannot be queried.
    int64_t getFileModificationTime(const std::string& file);

    // Only existing directories are opened.
    bool openDir(const std::string& path);
    // Only http and https addresses are opened; an address without a scheme is taken as http.
    void openUrl(const std::string& url);
    // Filters are "name|pattern" or a pattern alone; the chosen path, or empty when cancelled.
    std::string openFileDialog(const std::vector<std::string>& filters);

    std::string getCPUName();
    double getTotalSystemMemory();
    std::string getOSName();
};

extern Platform g_platform;
