// platform.h - the one seam between the game and its operating system: the
// few file, clock and process calls that differ between Linux (POSIX) and
// Windows. platform_posix.cpp and platform_windows.cpp implement it; the
// build picks one. Every call keeps the same guarantees on both: files are
// read in binary mode and never block, only regular files are read, a save is
// a fresh file created exclusively, flushed, then put in place of the old one
// in one step, and the tick sleep ends at its deadline, not a coarse timer's.
//
// Errors follow errno: a call that fails returns -1 (or a null result) and
// leaves the reason in errno. On Windows the system's error is turned into
// the errno value of the same meaning; a file held open by another program
// (a virus scanner, an editor) becomes fileInUseError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// A file another program holds open so that it cannot be replaced or read.
constexpr int fileInUseError = 100032;

// What a name in a folder is.
enum class FileKind { regular, folder, fifo, device, socket, other };

// What is known of a file without reading it.
struct FileStamp {
    FileKind kind = FileKind::other;
    int64_t size = 0;    // bytes
    int64_t changed = 0; // last modification, nanoseconds since 1970
};

// The stamp of what `path` names (links followed), without opening it; 0, or
// -1 with errno (ENOENT when there is nothing).
int stampAt(const char *path, FileStamp &stamp);

// Opens `path` for reading in binary mode without ever waiting (a FIFO or a
// device is opened, not waited on, so that the caller can refuse it). Returns
// a descriptor, or -1 with errno.
int openForReading(const char *path);

// The stamp of an open file; 0, or -1 with errno.
int stampOfOpen(int fd, FileStamp &stamp);

// Reads up to `count` bytes at byte `offset`; returns how many were read (fewer
// only at the end of the file), or -1 with errno.
long readAt(int fd, int64_t offset, void *bytes, size_t count);

// 0, or -1 with errno (a write the system held back may fail only here).
int closeFile(int fd);

// Where a file written at `path` belongs: `path` itself, or, when `path` is a
// symbolic link, the name at the end of its chain of links (a relative link
// read from the link's own folder), whether or not a file is there yet: a
// dangling link names the file a write makes. The result goes to `target`.
// 0, or -1 with errno (ELOOP for a loop or a chain of more than 40 links,
// ENAMETOOLONG). On Windows `path` itself: a link there is not followed.
int writeTargetOf(const char *path, char *target, size_t targetSize);

// Creates a file of a fresh name "<prefix>XXXXXX" exclusively, never through a
// link, with the permissions an ordinary new file gets, and opens it for
// writing in binary mode. The prefix may start with a folder, where the file
// is made. Its name goes to `name` (room for the prefix and 7 more
// characters). Returns the descriptor, or -1 with errno.
int createTempFile(const char *prefix, char *name, size_t nameSize);

// Gives the file open at `fd` the permissions of the regular file at `path`
// (the save it is to replace), and its owner and group where the process may
// set them (a game started as root in a player's folder hands the save back
// to the player); nothing when there is no file at `path`, so a new save keeps
// the ordinary mode under the umask. On Windows nothing: a replaced file's
// access there belongs to its folder.
void takeAccessOf(const char *path, int fd);

// The write, flush and replace of a save (see persist/save_file.h).
ssize_t writeFile(int fd, const void *data, size_t size);
// All written data reaches the disk (fsync; _commit / FlushFileBuffers).
int flushFile(int fd);
// Puts `from` in the place of `to` (in the same folder) in one step,
// replacing an existing `to`; the folder's new entry reaches the disk too.
int replaceFile(const char *from, const char *to);
int removeFile(const char *path);

// Removes every regular file (never a folder or a link) in `folder` (".":
// the working folder) whose name `ours` accepts and whose last change lies more than
// `olderThan` seconds before `now` (seconds since the epoch); on POSIX only
// files the player owns (the process's effective user). Returns how many
// were removed.
int removeOldFiles(const char *folder, bool (*ours)(const char *name), long long now, int olderThan);

// Whether `path` is a regular file its owner may not write (a player made it
// read-only); links are followed (on POSIX), as a save writes through them.
bool isReadOnlyFile(const char *path);

// The reasons a file operation fails that the game words for a player.
enum class FileProblem { other, readOnly, diskFull, permission, folderInTheWay, inUse };
FileProblem fileProblemOf(int error);

// The system's text for an error, for the ones FileProblem does not word.
const char *errorText(int error);

// How a player gets the game's own data files back: on Linux the package is
// reinstalled or the build's data made again; on Windows the zip the game
// came in is unpacked again.
const char *dataFilesRemedy();

// Nanoseconds on a clock that never jumps.
int64_t monotonicNanoseconds();

// Sleeps until the monotonic clock reaches `deadline` (nanoseconds), to
// within about a millisecond.
void sleepUntil(int64_t deadline);

// First thing in main, before anything opens a file: each of the standard
// streams 0, 1 and 2 that is closed is opened on the null device, so that no
// file the game opens can take a standard stream's number, and a message
// that cannot be printed (standard error on a pipe nobody reads) is lost
// instead of ending the game (SIGPIPE ignored). On Windows the working
// folder also becomes the program's own, as a double click gives, and the
// fine timer is asked for (and given back at every exit).
void prepareProcess();

// A check that may never come back (opening the sound device blocks for half
// a minute on a sound server that accepts and never answers), run in a copy
// of this process so that the caller can bound the wait. Call it before the
// process starts any thread (before the library's start). `probe` runs in the
// child with its standard output and error on the null device; its return
// ends the child. Returns the child's handle, or -1 when none is started
// (Windows runs no probe; the caller then does the work unbounded, as there).
int startProbe(void (*probe)());

// finished: `probe` returned; crashed: the child died of a signal or exited
// with a failure; timedOut: it was still running at the deadline.
enum class ProbeEnd { finished, crashed, timedOut };
// Waits for the probe until the monotonic clock reaches `deadline`
// (nanoseconds). A probe still running then is stopped and reaped.
ProbeEnd awaitProbe(int handle, int64_t deadline);

// Whether the display lists a mode of width x height among those it can be
// switched to. On Windows a full-screen request for a mode the display does
// not list (Wine on a large X screen lists only the screen's own size) fails
// only after seconds of black covers, during which a focus can leave the
// window minimized off the screen: such a request is not made. On X11 the
// library finds out for itself at once, so always true.
bool displayListsMode(int width, int height);

// Whether the full-screen mode just set left the display's own mode in place:
// on X11 without a video mode of that size the "full screen" is a black cover
// over the whole display with the picture small in its middle. On Windows a
// full-screen mode switches the display or is refused, so never.
bool fullScreenLeftModeAlone();

// The screen driver (a library card id) that covers the whole display at its
// own size without a mode switch: X11's full screen (a cover window); on
// Windows a window, made borderless over the display by coverDisplay, since
// Wine minimises an exclusive full screen that loses the focus while it
// starts, leaving the screen black for good.
int displayCoverCard();

// Before that card's mode is set: on Windows the window loses its frame, so
// that a window of the display's size fits the display (with a frame the
// library finds its inside smaller than asked and refuses it); nothing to do
// on X11.
void readyDisplayCover();

// Once that card's mode is set: its window laid over the whole display,
// in front (Windows); nothing to do on X11.
void coverDisplay(int width, int height);

// Whether the rows of the library's screen are plain memory that may be
// written in place (X11, where they are the image the display is sent), and
// the call that then sends a written rectangle (screen pixels) to the display.
// On Windows the screen is a DirectDraw surface: never, and nothing to send.
bool screenRowsInMemory();
void screenRowsWritten(int x, int y, int width, int height);
