// The least a program can do that wakes every 35 ms: sleep in poll and wake, nothing else. The
// idle benchmark runs it beside the program, as the floor under any 35 ms tick on that machine.

#include <poll.h>

int main() {
    for (;;) poll(nullptr, 0, 35);
}
