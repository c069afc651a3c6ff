// Without root a snapshot replaces only a file the user may write and can give
// back its owner and group: any other is refused before the run and left as it
// was, whoever may write the folder. Root replaces any file, keeping its owner.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "private_folder.h"
#include "run_kaldren.h"

namespace {

using end_to_end::file_contents;
using end_to_end::is_screen_png;
using end_to_end::line_count;
using end_to_end::make_old_file;
using end_to_end::Output;
using end_to_end::PrivateFolder;
using end_to_end::Result;
using end_to_end::run;
using end_to_end::status_of;

// Serves both as the file's owner and as the account the program runs under; uid_of turns the
// owner into a number.
enum class Who : std::uint8_t { user, someone_else, root };
enum class Group : std::uint8_t { users, users_other, someone_elses };

struct OwnerCase {
  const char* name;
  mode_t folder_mode;
  Who owner;
  Group group;
  mode_t mode;
  Who runner;
  const char* error;  // in the one line on standard error; null: the file is replaced
};

// The first three rows fail on the file's own permission bits: 0644 and 0444 give the runner no
// write bit. The next two pass that test, since 0666 and 0664 let the runner write, and are
// refused for an owner or a group the runner could not give back. In the last three the file is
// replaced.
const OwnerCase owner_cases[] = {
    {"AnotherUsersFileInAFolderAnyoneMayWrite", 0777, Who::someone_else, Group::someone_elses, 0644,
     Who::user, "Permission denied"},
    {"AnotherUsersFileInAStickyFolder", 01777, Who::someone_else, Group::someone_elses, 0644,
     Who::user, "Permission denied"},
    {"OnesOwnReadOnlyFile", 0777, Who::user, Group::users, 0444, Who::user, "Permission denied"},
    {"AnotherUsersFileAnyoneMayWrite", 01777, Who::someone_else, Group::someone_elses, 0666,
     Who::user, "it belongs to another user"},
    {"OnesOwnFileOfAGroupOneIsNotIn", 0777, Who::user, Group::someone_elses, 0664, Who::user,
     "its group is not one of yours"},
    {"OnesOwnFile", 01777, Who::user, Group::users, 0640, Who::user, nullptr},
    {"OnesOwnFileOfAnotherOfOnesGroups", 0777, Who::user, Group::users_other, 0640, Who::user,
     nullptr},
    {"AnotherUsersReadOnlyFileForRoot", 01777, Who::someone_else, Group::someone_elses, 0444,
     Who::root, nullptr},
};

// googletest finds this by its argument's type and prints a failing case by name instead of as raw
// bytes.
void PrintTo(const OwnerCase& c, std::ostream* os) {
  *os << c.name;
}

// As root the user is nobody, given a second group; otherwise the user is
// whoever runs the test, and cases that need root are skipped.
constexpr uid_t someone_else = 4321;
constexpr gid_t someone_elses_group = 4322;
// A supplementary group of the user: the test puts it in the list for setgroups and leaves 4322
// out, which is what separates the two rows about groups.
constexpr gid_t users_other_group = 4323;

struct User {
  uid_t uid;
  gid_t gid;
};

User the_user() {
  if (geteuid() == 0) return {65534, 65534};
  return {geteuid(), getegid()};
}

uid_t uid_of(Who who) {
  switch (who) {
    case Who::user:
      return the_user().uid;
    case Who::someone_else:
      return someone_else;
    case Who::root:
      break;
  }
  // Reached for root, whose user id is 0.
  return 0;
}

gid_t gid_of(Group group) {
  switch (group) {
    case Group::users:
      return the_user().gid;
    case Group::users_other:
      return users_other_group;
    case Group::someone_elses:
      break;
  }
  return someone_elses_group;
}

class SnapshotOwner : public testing::TestWithParam<OwnerCase> {};

TEST_P(SnapshotOwner, IsKeptOrTheFileIsRefusedBeforeTheRun) {
  const OwnerCase& c = GetParam();
  const bool root = geteuid() == 0;
  // An ordinary user cannot give a file to another owner, so without root two rows are left:
  // OnesOwnReadOnlyFile and OnesOwnFile.
  if (!root && (c.runner == Who::root || c.owner != Who::user || c.group != Group::users))
    GTEST_SKIP() << "the case needs root to make";
  PrivateFolder folder;
  // Set by chmod, which the umask does not narrow, so that 0777 and the sticky 01777 hold exactly.
  ASSERT_EQ(chmod(folder.path().c_str(), c.folder_mode), 0);
  const std::string target = folder / "target.png";
  std::string why;
  ASSERT_TRUE(make_old_file(target, c.mode, why)) << why;
  if (root) {
    ASSERT_EQ(chown(target.c_str(), uid_of(c.owner), gid_of(c.group)), 0);
  }
  // Taken after the chown, so that the later comparisons are with the owner and group of the case.
  const struct stat before = status_of(target);

  const Who runner = c.runner;
  const Result r =
      run({.input = "0\r\n",
           .output = Output::file,
           .environment = {"KALDREN_SNAPSHOT=" + target},
           .before_exec = [runner] {
             if (runner == Who::root || geteuid() != 0) return;
             const User user = the_user();
             const gid_t groups[] = {user.gid, users_other_group};
             // The groups go first and the user id last: once the user id is given up, the process
             // may no longer change its groups. Setting the real, effective and saved ids together
             // leaves no way back to root.
             if (setgroups(2, groups) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
                 setresuid(user.uid, user.uid, user.uid) != 0)
               _exit(77);
           }});
  // 77 is the child's own status for a failed change of ids, which says nothing about the program.
  if (r.exit_code == 77) GTEST_SKIP() << "cannot give up root here";

  const struct stat after = status_of(target);
  EXPECT_EQ(after.st_mode, before.st_mode) << "the mode stays";
  EXPECT_EQ(after.st_uid, before.st_uid) << "the owner stays";
  EXPECT_EQ(after.st_gid, before.st_gid) << "the group stays";
  EXPECT_EQ(folder.leftovers(), std::vector<std::string>{});
  if (c.error != nullptr) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    // Empty output shows that the refusal came before the game had printed anything.
    EXPECT_EQ(r.out, "") << "refused only after the run";
    EXPECT_EQ(file_contents(target), "old");
    // The same inode means the old file itself is still there, not a copy with equal contents put
    // in its place.
    EXPECT_EQ(after.st_ino, before.st_ino);
  } else {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(is_screen_png(file_contents(target)));
  }
}

INSTANTIATE_TEST_SUITE_P(WritingSafely, SnapshotOwner, testing::ValuesIn(owner_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
