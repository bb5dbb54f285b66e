// Files: the POSIX files under the program's current directory, with files that other programs
// hold open, and every request kept in order for the tests.

#include <algorithm>

#include "sim_driver.h"
#include "zorbelin/core/profile.h"

namespace zorbelin::sim {

namespace {
// One spelling per file for the locks: '/' separators, no doubled ones.
std::string LockKey(const std::string& path) {
    // Runs of separators shrink to one, so "GRP///a.bmp" and "GRP/a.bmp" share the key
    // "GRP/a.bmp". Setting, lifting and looking up a lock must all go through this key to match.
    std::string p = posix::PosixFiles::NativePath(path);
    std::string out;
    for (char c : p) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}
}  // namespace

void SimDriver::LockFile(const std::string& path, SimLock how) {
    // Dropping the old lock first keeps at most one per file, so locking again replaces the kind
    // of lock, and LockOf can stop at its first match.
    UnlockFile(path);
    locks_.push_back(Lock{LockKey(path), how});
}

void SimDriver::UnlockFile(const std::string& path) {
    const std::string key = LockKey(path);
    locks_.erase(
        std::remove_if(locks_.begin(), locks_.end(), [&](const Lock& l) { return l.path == key; }),
        locks_.end());
}

// The pointer leads into locks_, so it holds only until the next LockFile or UnlockFile.
const SimDriver::Lock* SimDriver::LockOf(const std::string& path) const {
    const std::string key = LockKey(path);
    for (const Lock& l : locks_) {
        if (l.path == key) return &l;
    }
    return nullptr;
}

std::size_t SimDriver::FileRequest(SimOp op, const std::string& path, const std::string& section,
                                   const std::string& key) {
    // The call log's records carry numbers, so the strings are kept here and the caller logs the
    // index returned, 0 for the first request. ClearLog leaves this list alone, so indices keep
    // counting up after it.
    fileRequests_.push_back(SimFileRequest{op, path, section, key});
    return fileRequests_.size() - 1;
}

std::string SimDriver::CurrentDirectory() {
    // A directory that was set wins even if it is the empty string, since only the optional's
    // presence is tested. The log keeps the length, not the text.
    std::string dir = cwd_ ? *cwd_ : files_.CurrentDirectory();
    Record(SimOp::CurrentDirectory, 0, static_cast<int>(dir.size()));
    return dir;
}

bool SimDriver::CanOpenShared(const std::string& path) {
    const std::size_t n = FileRequest(SimOp::CanOpenShared, path);
    const Lock* l = LockOf(path);
    // Only a NoSharing lock refuses a shared open, and then the disk is not asked. Under a Writing
    // lock the answer is whatever the real file gives.
    const bool ok = (!l || l->how != SimLock::NoSharing) && files_.CanOpenShared(path);
    Record(SimOp::CanOpenShared, 0, static_cast<int>(n), 0, 0, 0, 0, ok ? 1 : 0);
    return ok;
}

FileReadResult SimDriver::ReadExclusive(const std::string& path, std::size_t maxBytes,
                                        std::vector<std::uint8_t>& bytes) {
    const std::size_t n = FileRequest(SimOp::ReadExclusive, path);
    FileReadResult r;
    // Any kind of lock defeats an exclusive read, a Writing one included. The buffer is emptied so
    // that the caller's earlier bytes are not taken for the file's and the log shows a size of 0.
    if (LockOf(path)) {
        bytes.clear();
        r = FileReadResult::OpenFailed;
    } else {
        r = files_.ReadExclusive(path, maxBytes, bytes);
    }
    Record(SimOp::ReadExclusive, 0, static_cast<int>(n), static_cast<int>(bytes.size()), 0, 0, 0,
           static_cast<std::int64_t>(r));
    return r;
}

// A file held without sharing cannot be read: every key gives its default.
std::int32_t SimDriver::ProfileInt(const std::string& section, const std::string& key,
                                   std::int32_t def, const std::string& path) {
    const std::size_t n = FileRequest(SimOp::ProfileInt, path, section, key);
    const Lock* l = LockOf(path);
    // The default is fetched through an empty profile instead of being returned directly, so
    // GetInt treats it as it does for a missing key. Under a Writing lock the file is read as
    // usual.
    const std::int32_t v = l && l->how == SimLock::NoSharing
                               ? core::Profile::Parse("").GetInt(section, key, def)
                               : files_.ProfileInt(section, key, def, path);
    Record(SimOp::ProfileInt, 0, static_cast<int>(n), def, 0, 0, 0, v);
    return v;
}

std::string SimDriver::ProfileString(const std::string& section, const std::string& key,
                                     const std::string& def, std::size_t bufferSize,
                                     const std::string& path) {
    const std::size_t n = FileRequest(SimOp::ProfileString, path, section, key);
    const Lock* l = LockOf(path);
    // Going through GetString on an empty profile passes bufferSize along, so any limit it sets on
    // the result covers the default too.
    std::string v = l && l->how == SimLock::NoSharing
                        ? core::Profile::Parse("").GetString(section, key, def, bufferSize)
                        : files_.ProfileString(section, key, def, bufferSize, path);
    Record(SimOp::ProfileString, 0, static_cast<int>(n), static_cast<int>(bufferSize), 0, 0, 0,
           static_cast<std::int64_t>(v.size()));
    return v;
}

// A file held without sharing reads as an empty one, which is never refused.
std::string SimDriver::ProfileRefusal(const std::string& path) {
    const std::size_t n = FileRequest(SimOp::ProfileRefusal, path);
    const Lock* l = LockOf(path);
    std::string why =
        l && l->how == SimLock::NoSharing ? std::string() : files_.ProfileRefusal(path);
    // Only whether there was a reason is logged, 1 or 0; the text itself goes to the caller alone.
    Record(SimOp::ProfileRefusal, 0, static_cast<int>(n), 0, 0, 0, 0, why.empty() ? 0 : 1);
    return why;
}

}  // namespace zorbelin::sim
