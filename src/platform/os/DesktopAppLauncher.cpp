// The desktop's launches: the command of the settings, run as a process of its own.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/App.h"
#include "platform/os/AppLauncher.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it to us

namespace kaz {

namespace {

// Whether the program can be run: an executable file, by its path or found on PATH.
bool runnable(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(program);
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_regular_file(candidate, ec) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

AppLauncher::~AppLauncher() {
    for (const int pid : mChildren) {
        waitpid(pid, nullptr, WNOHANG);
    }
}

bool AppLauncher::isInstalled(const std::string& packageId) const {
    const std::vector<std::string> words = command(packageId);
    return !words.empty() && runnable(words.front());
}

bool AppLauncher::launch(const std::string& packageId) {
    // Children that ended are reaped here.
    std::erase_if(mChildren, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    std::vector<std::string> words = command(packageId);
    if (words.empty() || !runnable(words.front())) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) {
        mApp.log("launch: ", words.front(), " could not be started");
        return false;
    }
    mChildren.push_back(pid);
    mLaunched.push_back(packageId);
    mApp.log("launch: started ", words.front(), " for ", packageId);
    return true;
}

}  // namespace kaz
