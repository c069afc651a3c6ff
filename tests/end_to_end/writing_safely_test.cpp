// What the program does to the things at the paths it is given, and what it
// says when it cannot write: run as a user would, on a private folder of
// devices, FIFOs, sockets, links and files made for each case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "private_folder.h"
#include "run_kaldren.h"
#include "terminal_pane.h"

namespace {

using end_to_end::file_contents;
using end_to_end::is_screen_png;
using end_to_end::line_count;
using end_to_end::made;
using end_to_end::make_old_file;
using end_to_end::Options;
using end_to_end::Output;
using end_to_end::PrivateFolder;
using end_to_end::Result;
using end_to_end::run;
using end_to_end::status_of;
using end_to_end::TerminalPane;

namespace fs = std::filesystem;

// What a case made at the path, and what it keeps open there.
struct Scene {
  // Declared before target, whose initializer uses it. Members go in reverse order, after the
  // destructor's body, so the descriptor is closed while the folder still exists.
  PrivateFolder folder;
  std::string target = folder / "target";
  // Stays open from make until after check, so that the program finds a reader or a listener
  // during its run; -1 when the case needs none.
  int fd = -1;  // a FIFO's reader or a socket's listener
  ~Scene() {
    if (fd >= 0) close(fd);
  }
};

// Reads until the end of the stream or an error. On a non-blocking descriptor with nothing to
// read, that error ends the loop instead of a wait; on a blocking one the end comes once the
// writer has closed its side.
std::string read_available(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// One kind of thing at the snapshot's path: make builds it before the run, the fields after it say
// how the run should end, and check looks at the path afterwards.
struct TargetCase {
  const char* name;
  // Makes the thing at scene.target; false with a reason when this host does not permit it.
  std::function<bool(Scene&, std::string&)> make;
  int exit_code;
  const char* error;  // the one line on standard error contains it; null for none
  // False where the program has to refuse the path before it runs anything; true also where the
  // run completes and only the writing fails.
  bool run_happened;
  std::function<void(Scene&)> check;
};

// Type and permissions share one mode argument. Making device nodes usually needs root, so a
// refusal is reported through why and the case is skipped.
bool make_device(Scene& s, mode_t type, unsigned major, unsigned minor, std::string& why) {
  return made(mknod(s.target.c_str(), type | 0666, makedev(major, minor)), "mknod", why);
}

// Compares the type and the device number, so a regular file put in the device's place fails, and
// so does a different device.
void expect_device(const Scene& s, mode_t type, unsigned major, unsigned minor) {
  const struct stat st = status_of(s.target);
  EXPECT_EQ(st.st_mode & S_IFMT, type) << "still the device it was";
  EXPECT_EQ(st.st_rdev, makedev(major, minor));
}

const TargetCase target_cases[] = {
    {"NullDevice", [](Scene& s, std::string& why) { return make_device(s, S_IFCHR, 1, 3, why); }, 0,
     nullptr, true, [](Scene& s) { expect_device(s, S_IFCHR, 1, 3); }},
    {"FullDevice", [](Scene& s, std::string& why) { return make_device(s, S_IFCHR, 1, 7, why); }, 1,
     "No space left on device", true, [](Scene& s) { expect_device(s, S_IFCHR, 1, 7); }},
    {"BlockDevice", [](Scene& s, std::string& why) { return make_device(s, S_IFBLK, 7, 200, why); },
     1, "block device", false, [](Scene& s) { expect_device(s, S_IFBLK, 7, 200); }},
    {"FifoWithAReader",
     [](Scene& s, std::string& why) {
       // The reader is opened before the run. O_NONBLOCK lets that open return at once, where a
       // plain one would wait for a writer; the PNG then waits in the pipe until check reads it.
       if (!made(mkfifo(s.target.c_str(), 0600), "mkfifo", why)) return false;
       s.fd = open(s.target.c_str(), O_RDONLY | O_NONBLOCK);
       // A descriptor may be any number from 0 up, so it is reduced to the 0 or -1 that the other
       // calls return.
       return made(s.fd < 0 ? -1 : 0, "open", why);
     },
     0, nullptr, true,
     [](Scene& s) {
       // The FIFO must still be one: a program that renamed a finished file over the path would
       // leave a regular file here and the reader with nothing.
       EXPECT_TRUE(S_ISFIFO(status_of(s.target).st_mode));
       EXPECT_TRUE(is_screen_png(read_available(s.fd))) << "the reader gets the PNG";
     }},
    {"FifoNobodyReads",
     [](Scene& s, std::string& why) { return made(mkfifo(s.target.c_str(), 0600), "mkfifo", why); },
     1, "nobody reads the FIFO", true,
     [](Scene& s) { EXPECT_TRUE(S_ISFIFO(status_of(s.target).st_mode)); }},
    {"SocketWithAListener",
     [](Scene& s, std::string& why) {
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       // Equal length is refused too, because strcpy also writes the terminating null: with room
       // for 108 bytes, a path of 107 fits and one of 108 does not.
       if (s.target.size() >= sizeof address.sun_path) return made(-1, "socket name", why);
       std::strcpy(address.sun_path, s.target.c_str());
       // Not waiting for a connection that never comes.
       s.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
       // bind creates the socket's name in the folder, and listen lets the kernel complete a
       // connection before anyone accepts it. The program can therefore connect, write and leave
       // while this process is still waiting for it in run.
       return made(bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), "bind",
                   why) &&
              made(listen(s.fd, 1), "listen", why);
     },
     0, nullptr, true,
     [](Scene& s) {
       EXPECT_TRUE(S_ISSOCK(status_of(s.target).st_mode));
       // Takes the connection that has been queued since the run. The listener is non-blocking, so
       // if the program never connected this returns -1 at once and the assertion ends the check.
       const int connection = accept(s.fd, nullptr, nullptr);
       ASSERT_GE(connection, 0);
       EXPECT_TRUE(is_screen_png(read_available(connection))) << "the listener gets the PNG";
       close(connection);
     }},
    {"SocketNobodyListensOn",
     [](Scene& s, std::string& why) {
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       if (s.target.size() >= sizeof address.sun_path) return made(-1, "socket name", why);
       std::strcpy(address.sun_path, s.target.c_str());
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       // The name made by bind outlives the descriptor, so the path still shows a socket, and
       // connecting to it is refused.
       const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
       close(fd);  // what a server that has gone leaves behind
       return made(bound, "bind", why);
     },
     1, "Connection refused", true,
     [](Scene& s) { EXPECT_TRUE(S_ISSOCK(status_of(s.target).st_mode)); }},
    {"SymlinkToADevice",
     [](Scene& s, std::string& why) {
       // The link's text is the bare name, which is resolved from the folder that holds the link,
       // so it leads to the device beside it.
       return made(mknod((s.folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), "mknod",
                   why) &&
              made(symlink("null", s.target.c_str()), "symlink", why);
     },
     0, nullptr, true,
     [](Scene& s) {
       // This relies on status_of describing the link itself; if it followed links, it would
       // report a character device here.
       EXPECT_TRUE(S_ISLNK(status_of(s.target).st_mode)) << "the link stays";
       const struct stat st = status_of(s.folder / "null");
       EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) << "the device stays";
     }},
    {"SymlinkToAFile",
     [](Scene& s, std::string& why) {
       return make_old_file(s.folder / "file", 0600, why) &&
              made(symlink("file", s.target.c_str()), "symlink", why);
     },
     0, nullptr, true,
     [](Scene& s) {
       // An assertion rather than an expectation, since read_symlink throws on anything that is
       // not a link.
       ASSERT_TRUE(S_ISLNK(status_of(s.target).st_mode)) << "the link stays";
       EXPECT_EQ(fs::read_symlink(s.target), "file");
       EXPECT_TRUE(is_screen_png(file_contents(s.folder / "file"))) << "its target gets the PNG";
       // The mask keeps the permission bits and drops the file type, which st_mode also carries.
       EXPECT_EQ(status_of(s.folder / "file").st_mode & 07777, 0600u);
     }},
    {"SymlinkToNothingYet",
     [](Scene& s, std::string& why) {
       // The link dangles: the program has to create the file it names, not put a file in place of
       // the link.
       return made(symlink("made", s.target.c_str()), "symlink", why);
     },
     0, nullptr, true,
     [](Scene& s) {
       ASSERT_TRUE(S_ISLNK(status_of(s.target).st_mode)) << "the link stays";
       EXPECT_TRUE(is_screen_png(file_contents(s.folder / "made")));
     }},
    {"Mode600File",
     [](Scene& s, std::string& why) {
       // Root can also check that the owner is kept, so it gives the file to ids unlike its own;
       // any other user checks the mode alone.
       if (!make_old_file(s.target, 0600, why)) return false;
       // Someone else's file, where we may give it back to them.
       if (geteuid() == 0) return made(chown(s.target.c_str(), 4321, 4322), "chown", why);
       return true;
     },
     0, nullptr, true,
     [](Scene& s) {
       const struct stat st = status_of(s.target);
       EXPECT_TRUE(S_ISREG(st.st_mode));
       EXPECT_EQ(st.st_mode & 07777, 0600u) << "the mode stays";
       if (geteuid() == 0) {
         EXPECT_EQ(st.st_uid, 4321u) << "the owner stays";
         EXPECT_EQ(st.st_gid, 4322u);
       }
       EXPECT_TRUE(is_screen_png(file_contents(s.target)));
     }},
    {"HardLinkedFile",
     [](Scene& s, std::string& why) {
       // Two names for one inode. Writing in place would change both; a new file renamed over
       // target changes one.
       return make_old_file(s.folder / "other-name", 0640, why) &&
              made(link((s.folder / "other-name").c_str(), s.target.c_str()), "link", why);
     },
     0, nullptr, true,
     [](Scene& s) {
       EXPECT_TRUE(is_screen_png(file_contents(s.target)));
       EXPECT_EQ(status_of(s.target).st_mode & 07777, 0640u);
       EXPECT_EQ(file_contents(s.folder / "other-name"), "old") << "the other name keeps its file";
       // A count of 1 shows that target now names a new file, no longer the inode it shared with
       // other-name.
       EXPECT_EQ(status_of(s.target).st_nlink, 1u);
     }},
    {"Folder",
     [](Scene& s, std::string& why) { return made(mkdir(s.target.c_str(), 0755), "mkdir", why); },
     1, "folder", false,
     [](Scene& s) {
       EXPECT_TRUE(S_ISDIR(status_of(s.target).st_mode));
       // An empty folder also rules out a snapshot written inside it under some other name.
       EXPECT_TRUE(fs::is_empty(s.target));
     }},
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class SnapshotTarget : public testing::TestWithParam<TargetCase> {};

// Runs one row: make, the program, the common expectations, then the row's own check. The scene
// lives through all of it, so its open descriptor and its folder last until the end.
TEST_P(SnapshotTarget, StaysWhatItWasAndGetsThePngAsAUnixToolWouldSendIt) {
  const TargetCase& c = GetParam();
  Scene scene;
  std::string why;
  // A host that forbids mknod, say, skips the case with the reason instead of failing it.
  if (!c.make(scene, why)) GTEST_SKIP() << "cannot make the case here: " << why;
  const Result r = run({.input = "0\r\n",
                        .output = Output::file,
                        .environment = {"KALDREN_SNAPSHOT=" + scene.target}});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.error != nullptr) {
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(scene.target), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  // Compares two truths, so it fails both when a run that should have happened did not reach its
  // last line and when a refused one did.
  EXPECT_EQ(r.out.ends_with("PRESS ANY KEY TO CONTINUE\n"), c.run_happened) << r.out;
  c.check(scene);
  // Whatever became of the target, no temporary file may stay beside it.
  EXPECT_EQ(scene.folder.leftovers(), std::vector<std::string>{});
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(WritingSafely, SnapshotTarget, testing::ValuesIn(target_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WritingSafely, ConcurrentSnapshotsToOnePathLeaveOneWholePng) {
  PrivateFolder folder;
  const std::string target = folder / "shared.png";
  std::vector<pid_t> runs;
  for (int i = 0; i < 6; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // A process of its own, so that each run's streams have names of their own.
      const Result r = run({.input = "0\r\n",
                            .output = Output::dev_null,
                            .environment = {"KALDREN_SNAPSHOT=" + target}});
      // Leaves by _exit, so the child runs neither the destructors of the objects it shares with
      // the parent nor the rest of the tests; its verdict travels in the exit status.
      if (r.exit_code == 0 && r.err.empty()) _exit(0);
      std::fprintf(stderr, "a run ended with status %d: %s\n", r.exit_code, r.err.c_str());
      _exit(1);
    }
    runs.push_back(pid);
  }
  // The file is looked at after all six have ended, because until then another run could still
  // replace it.
  for (const pid_t pid : runs) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Any of the runs may have come last; what matters is that the picture is complete and not a
  // mixture of several.
  EXPECT_TRUE(is_screen_png(file_contents(target)));
  EXPECT_EQ(folder.leftovers(), std::vector<std::string>{});
}

TEST(WritingSafely, ASnapshotThatCannotBeFinishedKeepsTheOldFile) {
  PrivateFolder folder;
  const std::string target = folder / "old.png";
  std::string why;
  ASSERT_TRUE(make_old_file(target, 0640, why)) << why;
  const Result r = run({.input = "0\r\n",
                        .output = Output::dev_null,
                        .environment = {"KALDREN_SNAPSHOT=" + target},
                        .before_exec = [] {
                          // Room for part of the PNG only.
                          const rlimit limit{200, 200};
                          // Set in the child, so the limit binds the program and not the test. A
                          // write past 200 bytes raises SIGXFSZ, which by default kills the
                          // process; the exit status 1 and the EFBIG message expected below need
                          // the program to outlive it.
                          setrlimit(RLIMIT_FSIZE, &limit);
                        }});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(line_count(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(file_contents(target), "old");
  EXPECT_EQ(status_of(target).st_mode & 07777, 0640u);
  EXPECT_EQ(folder.leftovers(), std::vector<std::string>{});
}

// A termination signal at any moment of the run, the snapshot's write
// included (its flush to disk takes most of the run), leaves either no file or
// the whole PNG, and never a temporary file.
TEST(WritingSafely, ASignalDuringTheSnapshotLeavesNoTemporaryFile) {
  PrivateFolder folder;
  const std::string target = folder / "signalled.png";
  const Options quiet{
      .input = "0\r\n", .output = Output::dev_null, .environment = {"KALDREN_SNAPSHOT=" + target}};
  // The undisturbed run is timed to spread the signals over its length. For a run of 20000 µs,
  // step 10 gives a delay of 20000 * 10 / 40 = 5000 µs; step 0 signals at once and step 40 at
  // about the end.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run(quiet).exit_code, 0);
  const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  int signalled = 0;
  for (int step = 0; step <= 40; ++step) {
    // Without this a file left by the previous step would pass for this one's.
    std::remove(target.c_str());
    Options o = quiet;
    const useconds_t delay = static_cast<useconds_t>(whole_run * step / 40);
    o.before_exec = [delay] {
      // Taken before the exec, which keeps the process id, so it is the program's own. The fork
      // leaves a helper that sleeps and sends the signal while its parent goes on to become the
      // program.
      const pid_t program = getpid();
      if (fork() == 0) {
        usleep(delay);
        // If the program has already ended, the helper has another parent by now, and the number
        // might belong to some other process; then no signal is sent.
        if (getppid() == program) kill(program, SIGTERM);
        _exit(0);
      }
    };
    const Result r = run(o);
    // A run ended by the signal is reported as 128 + 15 = 143. Late signals may find the program
    // already gone, so this is counted and not required of each step.
    if (r.exit_code == 128 + SIGTERM) ++signalled;
    EXPECT_EQ(folder.leftovers(), std::vector<std::string>{}) << "after " << delay << " µs";
    if (fs::exists(target)) {
      EXPECT_TRUE(is_screen_png(file_contents(target))) << "after " << delay << " µs";
    }
  }
  // Guards the test itself: if no signal had landed, the checks above would have shown nothing.
  EXPECT_GT(signalled, 0) << "no run was ended by the signal";
}

struct StdoutCase {
  const char* name;
  Output output;
  // Called in the child with the private folder's path, before the program starts; null when the
  // kind of output is enough to make the case.
  std::function<void(const std::string& folder)> before_exec;
  int exit_code;
  const char* error;  // in the one line on standard error; null for none
};

// Standard output on a file system with no room left: a small one of the
// child's own, in a mount namespace of its own. 77 when this host forbids it.
void stdout_on_a_full_file_system(const std::string& where) {
  // Making the mounts private keeps the new tmpfs from spreading to the host's namespace. It hides
  // the folder in the child alone and goes away with the last process that uses it.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
      mount("tmpfs", where.c_str(), "tmpfs", 0, "size=16k") != 0)
    _exit(77);
  const int filler = open((where + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string block(4096, 'x');
  // Fills the file system until a write fails for lack of room.
  while (write(filler, block.data(), block.size()) > 0) {
  }
  // Creating an empty file needs no data block, so this still works on the full tmpfs, and the
  // failure is left for the program's first write of data.
  const int out = open((where + "/out").c_str(), O_WRONLY | O_CREAT, 0600);
  // Replaces the standard output that run had set up, and survives the exec.
  dup2(out, 1);
}

// A reader that has gone is no error: status 0 and silence. The two rows where data is lost for
// want of room end with status 1 and the system's reason.
const StdoutCase stdout_cases[] = {
    {"ClosedPipe", Output::closed_pipe, nullptr, 0, nullptr},
    {"FileThatCannotGrow", Output::full_file, nullptr, 1, "File too large"},
    {"FullFileSystem", Output::file, stdout_on_a_full_file_system, 1, "No space left on device"},
};

void PrintTo(const StdoutCase& c, std::ostream* os) {
  *os << c.name;
}

class StandardOutput : public testing::TestWithParam<StdoutCase> {};

TEST_P(StandardOutput, ThatCannotBeWrittenIsSaidOnceUnlessItsReaderHasGone) {
  const StdoutCase& c = GetParam();
  PrivateFolder folder;
  Options o{.input = "1428\r\n", .output = c.output};
  // The test is needed because calling an empty std::function throws. Capturing by reference is
  // enough, as the folder and the row outlive the call to run.
  if (c.before_exec) o.before_exec = [&] { c.before_exec(folder.path()); };
  const Result r = run(o);
  if (r.exit_code == 77) GTEST_SKIP() << "no private file system here (needs root)";
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.error == nullptr) {
    EXPECT_EQ(r.err, "");
  } else {
    // The whole text is compared, so a message printed twice, at a flush and again at exit for
    // instance, fails.
    EXPECT_EQ(r.err, std::string("kaldren: cannot write standard output: ") + c.error + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(WritingSafely, StandardOutput, testing::ValuesIn(stdout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A setting's value is quoted in its error with no byte the terminal would act on.
TEST(WritingSafely, ASettingIsEchoedWithItsControlCharactersEscapedAndCut) {
  // Holds a title sequence, a clear-screen sequence, a C1 control character encoded as two bytes,
  // and a carriage return. The literal is split before 31m because a hex escape takes in every hex
  // digit that follows, and would swallow the 3 and the 1.
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[2J\xc2\x9b"
      "31m\r";
  const std::string long_value(100000, 'w');
  const struct {
    std::string setting;
    // Whether the value is long enough that the message must shorten it.
    bool cut;
  } cases[] = {
      {"KALDREN_DISPLAY=" + hostile, false},
      {"KALDREN_FONT=/nonexistent/" + hostile, false},
      {"KALDREN_SNAPSHOT=/nonexistent/" + hostile + ".png", false},
      {"KALDREN_DISPLAY=" + long_value, true},
      {"KALDREN_FONT=/" + long_value, true},
      {"KALDREN_SNAPSHOT=/nonexistent/" + long_value, true},
  };
  for (const auto& c : cases) {
    const Result r = run({.input = "0\r\n", .output = Output::file, .environment = {c.setting}});
    const std::string name = c.setting.substr(0, c.setting.find('='));
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(line_count(r.err), 1) << name;
    // Holds for the values of 100000 characters too, so the message cannot grow with the setting.
    EXPECT_LT(r.err.size(), 500u) << name;
    // The last character is left out: it is the newline that ends the message, itself below 0x20.
    const bool raw = std::any_of(r.err.begin(), r.err.end() - 1, [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return b < 0x20 || b == 0x7F;
    });
    EXPECT_FALSE(raw) << name << ": " << r.err;
    // Both bytes of this character are above 0x7F, so the scan above does not notice them.
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << name << ": the C1 introducer";
    if (c.cut) {
      // The ellipsis directly after the letters shows that the value was cut and that the cut is
      // visible.
      EXPECT_NE(r.err.find("www…"), std::string::npos) << name << ": " << r.err;
    } else {
      EXPECT_NE(r.err.find("\\x1B]0;owned\\x07\\x1B[2J\\u009B31m\\x0D"), std::string::npos)
          << name << ": " << r.err;
    }
  }
}


// The last lines of the pane: the message, then the shell's status line.
void expect_message_left_on_screen(const std::string& screen, const std::string& message) {
  // The status is searched for from the message onwards, so a message that appears after the
  // shell's line does not pass.
  const auto at = screen.find(message);
  ASSERT_NE(at, std::string::npos) << "the message is gone from the screen:\n" << screen;
  EXPECT_NE(screen.find("[exit 1]", at), std::string::npos) << screen;
}

TEST(WritingSafely, AnUnusableFontInTheTerminalLeavesItsMessageOnTheScreen) {
  if (!TerminalPane::available()) GTEST_SKIP() << "no tmux, or no terminal front end in this build";
  PrivateFolder folder;
  // Declared after the folder and so destroyed before it: the tmux server is stopped while the
  // folder with its socket still exists.
  TerminalPane pane(folder);
  pane.start("KALDREN_FONT=/nonexistent-font");
  // Waits for any status, so a wrong one fails at once in the check that follows instead of using
  // up the whole wait.
  ASSERT_TRUE(pane.wait_for("[exit")) << pane.screen();
  expect_message_left_on_screen(pane.screen(), "cannot use font /nonexistent-font");
}

TEST(WritingSafely, AnErrorAfterTheTerminalWasTakenIsWrittenAfterItIsGivenBack) {
  if (!TerminalPane::available()) GTEST_SKIP() << "no tmux, or no terminal front end in this build";
  PrivateFolder folder;
  // The same device as in the FullDevice row: it can be opened, but writing to it fails, so the
  // error comes after the terminal has been in use.
  if (mknod((folder / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
  TerminalPane pane(folder);
  pane.start("KALDREN_SNAPSHOT=" + folder / "full");
  // Each wait makes sure the program has reached the prompt before the next keys are sent.
  ASSERT_TRUE(pane.wait_for("Try 1428")) << pane.screen();
  pane.keys("1428 Enter");
  ASSERT_TRUE(pane.wait_for("PRESS ANY KEY")) << pane.screen();
  // Answers the closing prompt, after which the program leaves the terminal and the shell can
  // print its status.
  pane.keys("x");
  ASSERT_TRUE(pane.wait_for("[exit")) << pane.screen();
  expect_message_left_on_screen(pane.screen(), "No space left on device");
}

}  // namespace
