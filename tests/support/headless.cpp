// headless.cpp - headless Allegro for tests.

#include "headless.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "actors/roster.h"
#include "assets/data_check.h"
#include "combat/feedback.h"
#include "combat/hero_stats.h"
#include "core/platform.h"
#include "game/game_loop.h"

// The flag makes every call after the first return at once. A failed install or a missing data
// folder aborts, because no test can run without them.
void startHeadless()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "headless Allegro failed: %s\n", allegro_error);
        std::abort();
    }
    set_color_depth(32);
    // JEWELWARD_DATA, when set, takes the place of the built-in data folder.
    const char *dir = std::getenv("JEWELWARD_DATA");
    if (!dir)
        dir = JEWELWARD_DATA_DIR;
    if (chdir(dir) != 0) {
        std::fprintf(stderr, "cannot enter the data folder %s\n", dir);
        std::abort();
    }
}

void resetWorld()
{
    for (Character &c : lizards)
        c = Character{};
    for (Character &c : ogres)
        c = Character{};
    boss = Character{};
    for (Character &c : villagers)
        c = Character{};
    for (Character &c : jewels)
        c = Character{};
    resetHeroStats();
    clearFeedback();
    closeRequested = false;
    releaseAllKeys();
}

void releaseAllKeys()
{
    for (int i = 0; i < KEY_MAX; ++i)
        key[i] = 0;
}

namespace
{

// Falls back to "." when getcwd fails, for example when the path exceeds 4096 bytes.
std::string currentFolder()
{
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

} // namespace

// Links are unlinked, not followed, so the data files they point to stay. A name that cannot be
// unlinked is taken for a folder and emptied first. Errors are ignored.
void removeFolder(const std::string &folder)
{
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            if (unlink(path.c_str()) != 0)
                removeFolder(path); // a folder a test put in place of a file
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// startHeadless runs first so back_ holds the data folder's absolute path, which each link then
// points into.
LinkedDataFolder::LinkedDataFolder()
{
    startHeadless(); // the working directory is the data folder now
    back_ = currentFolder();
    // In memory where there is such a folder: a held F1 saves (and flushes) every tick.
    char folderTemplate[] = "/dev/shm/jewelward-test-XXXXXX";
    // The shorter /tmp template, terminator included, fits in the buffer sized for the /dev/shm
    // one.
    if (access("/dev/shm", W_OK) != 0)
        std::memcpy(folderTemplate, "/tmp/jewelward-test-XXXXXX", sizeof "/tmp/jewelward-test-XXXXXX");
    const char *made = mkdtemp(folderTemplate);
    if (!made) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = made;
    for (int i = 0; i < dataFileRuleCount; ++i) {
        const std::string name = dataFileRules[i].name;
        if (symlink((back_ + "/" + name).c_str(), file(name).c_str()) != 0) {
            std::perror("symlink");
            std::abort();
        }
    }
    if (chdir(path_.c_str()) != 0)
        std::abort();
}

// Leaves the folder before removing it, so the process never works inside a removed folder.
LinkedDataFolder::~LinkedDataFolder()
{
    if (chdir(back_.c_str()) != 0)
        std::abort();
    removeFolder(path_);
}

void LinkedDataFolder::write(const std::string &name, const std::string &text) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << text;
}

// Returns false only when the file cannot be opened. Otherwise text gets the whole file.
bool LinkedDataFolder::read(const std::string &name, std::string &text) const
{
    std::ifstream in(file(name), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool LinkedDataFolder::exists(const std::string &name) const
{
    return access(file(name).c_str(), F_OK) == 0;
}

namespace
{

// Shared by all three failing operations and set by each failingSaveOps call, so the latest call
// decides the error of every table handed out.
int failingError = 0;
ssize_t failWrite(int, const void *, size_t)
{
    errno = failingError;
    return -1;
}
int failFlush(int)
{
    errno = failingError;
    return -1;
}
int failReplace(const char *, const char *)
{
    errno = failingError;
    return -1;
}
// Each table fails at one step and keeps the system's functions for the other two.
const SaveFileOps failAtWrite = {failWrite, flushFile, replaceFile};
const SaveFileOps failAtFlush = {writeFile, failFlush, replaceFile};
const SaveFileOps failAtReplace = {writeFile, flushFile, failReplace};

} // namespace

const SaveFileOps *failingSaveOps(SaveStep step, int error)
{
    failingError = error;
    switch (step) {
    case SaveStep::write: return &failAtWrite;
    case SaveStep::flush: return &failAtFlush;
    case SaveStep::replace: return &failAtReplace;
    }
    // Reached only for a value outside the three named steps.
    return &systemSaveFileOps;
}

// A folder that cannot be opened counts as holding no temporary files.
int saveTempFilesIn(const std::string &folder)
{
    int count = 0;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (std::strncmp(entry->d_name, saveTempPrefix, std::strlen(saveTempPrefix)) == 0)
                ++count;
        closedir(dir);
    }
    return count;
}
