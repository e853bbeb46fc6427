// A real client process, ended by the game layer's shut-down during an online session: it must
// leave through its normal exit with status 0 (in a sanitizer build, without a report), the
// steps in order, the game's end never raised.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> lines;
    int status = -1;
};

Outcome runHelper()
{
    Outcome outcome;
    FILE* pipe = popen(SESSION_PROCESS_HELPER " 2>&1", "r");
    if (!pipe)
        return outcome;
    std::string line;
    std::array<char, 512> buffer {};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) {
        line += buffer.data();
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            outcome.lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        outcome.lines.push_back(line);
    outcome.status = pclose(pipe);
    return outcome;
}

TEST(ClientProcessTest, ShuttingDownDuringAnOnlineSessionExitsCleanly)
{
    const Outcome outcome = runHelper();
    std::string all;
    for (const std::string& line : outcome.lines)
        all += line + "\n";
    ASSERT_TRUE(WIFEXITED(outcome.status)) << all;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << all;

    std::vector<std::string> steps;
    for (const std::string& line : outcome.lines) {
        const std::string name = line.substr(0, line.find('\t'));
        for (const char* watched :
            { "registered", "started", "onPendingGame", "onGameStart", "online", "onClose", "onGameEnd", "terminated" })
            if (name == watched)
                steps.push_back(name);
    }
    EXPECT_EQ(
        steps, std::vector<std::string>({ "registered", "started", "onPendingGame", "onGameStart", "online", "onClose", "terminated" }))
        << all;
}

} // namespace
