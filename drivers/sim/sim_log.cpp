// The call log: recording, and reading it back.

#include <algorithm>
#include <sstream>

#include "sim_driver.h"

namespace zorbelin::sim {

namespace {
// Appends one record per call or event and answers queries by scanning the whole log. `Record`
// returns an index that a caller can hand to `SetRet` once the result is known, so a call stands
// ahead of whatever happens during it. The names come from the same lists as the enumeration, so
// an operation's value is its index here.
constexpr const char* kNames[] = {
#define ZORBELIN_SIM_NAME(name) #name,
    ZORBELIN_SIM_CALLS(ZORBELIN_SIM_NAME) ZORBELIN_SIM_EVENTS(ZORBELIN_SIM_NAME)
#undef ZORBELIN_SIM_NAME
};
// `IsEvent` is a single comparison, so this must stay the first entry of the event list.
constexpr SimOp kFirstEvent = SimOp::OnPaint;
}  // namespace

const char* SimOpName(SimOp op) {
    const auto i = static_cast<std::size_t>(op);
    return i < std::size(kNames) ? kNames[i] : "?";
}

bool IsEvent(SimOp op) { return op >= kFirstEvent; }

std::string Describe(const SimCall& c) {
    std::ostringstream s;
    s << SimOpName(c.op) << " w=0x" << std::hex << c.w << std::dec << " a=" << c.a << " b=" << c.b
      << " c=" << c.c << " d=" << c.d << " flags=0x" << std::hex << c.flags << std::dec
      << " ret=" << c.ret;
    return s.str();
}

std::ostream& operator<<(std::ostream& os, const SimMove& m) { return os << m.x << ',' << m.y; }

std::size_t SimDriver::Record(SimOp op, WindowHandle w, int a, int b, int c, int d, unsigned flags,
                              std::int64_t ret) {
    log_.push_back(SimCall{op, w, a, b, c, d, flags, ret, now_});
    return log_.size() - 1;
}

void SimDriver::SetRet(std::size_t index, SimOp op, std::int64_t ret) {
    // A result is dropped if the index is out of range or names a record of another operation.
    if (index < log_.size() && log_[index].op == op) log_[index].ret = ret;
}

void SimDriver::Fault(std::string what) { faults_.push_back(std::move(what)); }

std::size_t SimDriver::CountOf(SimOp op) const {
    return static_cast<std::size_t>(
        std::count_if(log_.begin(), log_.end(), [op](const SimCall& c) { return c.op == op; }));
}

std::vector<SimCall> SimDriver::CallsOf(SimOp op) const {
    std::vector<SimCall> out;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(out),
                 [op](const SimCall& c) { return c.op == op; });
    return out;
}

std::vector<SimMove> SimDriver::Moves(WindowHandle w) const {
    std::vector<SimMove> out;
    for (const SimCall& c : log_) {
        // Handle 0 asks for the moves of all windows. `ret` is not looked at, so failed moves are
        // listed too.
        if (c.op == SimOp::MoveForm && (w == 0 || c.w == w)) out.push_back(SimMove{c.a, c.b});
    }
    return out;
}

std::string SimDriver::MovesText(WindowHandle w) const {
    std::string out;
    for (const SimMove& m : Moves(w)) {
        // Moves to 10,20 and 30,40 read "10,20 30,40".
        if (!out.empty()) out += ' ';
        out += std::to_string(m.x) + ',' + std::to_string(m.y);
    }
    return out;
}

}  // namespace zorbelin::sim
