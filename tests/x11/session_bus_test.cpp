// The session bus address the program gives libdbus where its environment has none: the user's
// bus where $XDG_RUNTIME_DIR/bus is a socket, else one that cannot start a bus.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qt_process.h"

namespace {

using zorbelin::qt::EscapeAddressValue;
using zorbelin::qt::FallbackSessionBus;

const std::string kNoBus = FallbackSessionBus(nullptr);

class SessionBusTest : public testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/zorbelin-bus-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
    }
    void TearDown() override {
        for (const std::string& p : made_) ::unlink(p.c_str());
        for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) ::rmdir(it->c_str());
        ::rmdir(root_.c_str());
    }
    std::string Folder(const std::string& name) {
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        dirs_.push_back(path);
        return path;
    }
    void Socket(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
        ::close(fd);
        made_.push_back(path);
    }
    std::string root_;
    std::vector<std::string> dirs_, made_;
};

TEST(NoBus, LibdbusTakesTheAddressAndFailsToConnectWithoutStartingABus) {
    // A unix path under a file that is no folder: no process can ever listen there.
    ASSERT_EQ(kNoBus.rfind("unix:path=/dev/null/", 0), 0u) << kNoBus;
    if (std::system("command -v dbus-send >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-send (libdbus's own client) is not installed";
    // What libdbus says of it: a connection that failed, not an address it could not parse
    // (after which some callers autolaunch) nor a bus it tried to start.
    const std::string command = "env -u DISPLAY DBUS_SESSION_BUS_ADDRESS='" + kNoBus +
                                "' dbus-send --session --print-reply --dest=org.freedesktop.DBus"
                                " /org/freedesktop/DBus org.freedesktop.DBus.Peer.Ping 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
    EXPECT_NE(::pclose(out), 0);
    EXPECT_NE(said.find("Failed to connect to socket /dev/null/"), std::string::npos) << said;
    EXPECT_EQ(said.find("autolaunch"), std::string::npos) << said;
    EXPECT_EQ(said.find("parse"), std::string::npos) << said;
}

TEST_F(SessionBusTest, TheUsersBusOnlyWhereItsSocketIs) {
    const std::string withSocket = Folder("run");
    Socket(withSocket + "/bus");
    const std::string withFile = Folder("file");
    std::ofstream(withFile + "/bus") << "not a socket";
    made_.push_back(withFile + "/bus");
    const std::string empty = Folder("empty");
    struct Case {
        const char* name;
        std::string runtimeDir;
        std::string expected;
    } cases[] = {
        {"a socket", withSocket, "unix:path=" + withSocket + "/bus"},
        {"a plain file named bus", withFile, kNoBus},
        {"no bus in the folder", empty, kNoBus},
        {"no such folder", root_ + "/missing", kNoBus},
        {"a relative folder", "run", kNoBus},
        {"an empty value", "", kNoBus},
    };
    // The relative case would find the socket if it were read from here.
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    for (const Case& c : cases)
        EXPECT_EQ(FallbackSessionBus(c.runtimeDir.c_str()), c.expected) << c.name;
}

TEST_F(SessionBusTest, TheSocketsPathIsEscapedInTheAddress) {
    const std::string dir = Folder("a b%c,d;e=f\xc3\xa9");
    Socket(dir + "/bus");
    EXPECT_EQ(FallbackSessionBus(dir.c_str()),
              "unix:path=" + root_ + "/a%20b%25c%2cd%3be%3df%c3%a9/bus");
}

TEST(AddressEscape, OnlyTheOptionallyEscapedBytesStayPlain) {
    EXPECT_EQ(EscapeAddressValue("az-AZ_09/.*"), "az-AZ_09/.*");
    EXPECT_EQ(EscapeAddressValue("\\ '\"\x7f\x01"), "%5c%20%27%22%7f%01");
    EXPECT_EQ(EscapeAddressValue(""), "");
}

}  // namespace
