/*
 * Checks which window the program takes for the foreground, using made-up window numbers and
 * counts, so no desktop is needed. Claim notes a window together with the desktop's counts of
 * foreground changes and presses; Resolve compares these with the counts it is given and names the
 * foreground. A window holding the mouse comes first, then a claim that still holds, then an open
 * box, then the desktop's own answer, which goes before the box when it is another window of the
 * program. Resolve also ends a claim it finds lapsed, so the order of calls matters and Holder is
 * read after it.
 */
#include "foreground_claim.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorbelin::qt {
namespace {

// All differ from each other and from 0, which stands for no window in the capture and in Holder.
constexpr ClaimWindow kPicture = 1, kBox = 2, kOwnForm = 3, kDesktop = 9, kOther = 40;

// The desktop as the claim was made: counts 5 and 7, another application in front.
ClaimInput Desk() {
    // Fields not set here keep their defaults, which the tests rely on to mean no capture, no box
    // and no open menu.
    ClaimInput in;
    in.desktop = kOther;
    in.foregroundChanges = 5;
    in.presses = 7;
    return in;
}

TEST(ForegroundClaim, WhoCountsAsTheForeground) {
    struct Claimed {
        bool made;
        bool endsOnPress;
    };
    const Claimed none{false, false}, byPress{true, false}, byShowing{true, true};
    // The last two fields are separate because they can differ: with an open box and no claim the
    // foreground is kBox while the holder is 0.
    struct Case {
        const char* what;
        Claimed claim;
        ClaimInput in;
        ClaimWindow foreground;
        ClaimWindow holderAfter;
    };
    // Starts from a fresh Desk each time, so a row shows just what differs from the moment of the
    // claim and no change leaks into the next row.
    const auto With = [](auto change) {
        ClaimInput in = Desk();
        change(in);
        return in;
    };
    const std::vector<Case> cases = {
        {"no claim: the desktop's foreground", none, Desk(), kOther, 0},
        {"no claim, the desktop itself", none, With([](ClaimInput& i) { i.desktop = kDesktop; }),
         kDesktop, 0},
        {"a claim holds while the desktop is unchanged", byPress, Desk(), kPicture, kPicture},
        {"a press claim outlasts presses", byPress, With([](ClaimInput& i) { i.presses = 8; }),
         kPicture, kPicture},
        {"another window activated ends a claim", byPress,
         With([](ClaimInput& i) { i.foregroundChanges = 6; }), kOther, 0},
        {"a showing claim ends with the next press anywhere", byShowing,
         With([](ClaimInput& i) { i.presses = 8; }), kOther, 0},
        {"a showing claim holds without a press or a switch", byShowing, Desk(), kPicture,
         kPicture},
        {"an open menu keeps the claim past a switch", byPress, With([](ClaimInput& i) {
             i.menuOpen = true;
             i.foregroundChanges = 6;
         }),
         kPicture, kPicture},
        {"an open menu without a claim: the desktop's", none,
         With([](ClaimInput& i) { i.menuOpen = true; }), kOther, 0},
        {"the window holding the mouse wins, a lapsed claim left for later", byShowing,
         With([](ClaimInput& i) {
             i.capture = kPicture;
             i.presses = 8;
             i.box = kBox;
         }),
         kPicture, kPicture},
        {"an open box while another application is in front", none,
         With([](ClaimInput& i) { i.box = kBox; }), kBox, 0},
        {"an open box while the desktop is in front", none, With([](ClaimInput& i) {
             i.box = kBox;
             i.desktop = kDesktop;
         }),
         kBox, 0},
        {"an open box while the user works in another window of the program", none,
         With([](ClaimInput& i) {
             i.box = kBox;
             i.desktop = kOwnForm;
             i.desktopIsOwn = true;
         }),
         kOwnForm, 0},
        {"a claim that holds comes before the box", byPress,
         With([](ClaimInput& i) { i.box = kBox; }), kPicture, kPicture},
        {"a lapsed claim gives way to the box", byPress, With([](ClaimInput& i) {
             i.box = kBox;
             i.foregroundChanges = 6;
         }),
         kBox, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForegroundClaim claim;
        const ClaimInput made = Desk();
        if (c.claim.made)
            claim.Claim(kPicture, c.claim.endsOnPress, made.foregroundChanges, made.presses);
        // The claim was made at counts 5 and 7 and is now judged by the row's. With 8 presses a
        // showing claim lapses, giving kOther and holder 0, while a press claim still gives
        // kPicture.
        EXPECT_EQ(claim.Resolve(c.in), c.foreground);
        EXPECT_EQ(claim.Holder(), c.holderAfter);
    }
}

TEST(ForegroundClaim, ALapsedClaimStaysEnded) {
    ForegroundClaim claim;
    claim.Claim(kPicture, false, 5, 7);
    ClaimInput in = Desk();
    in.foregroundChanges = 6;
    // Changes went from 5 to 6, so this call ends the claim for good; the next one, at 5 again,
    // would pass if the counts were merely compared afresh.
    EXPECT_EQ(claim.Resolve(in), kOther);
    // The counts the claim was made at, met again, do not bring it back.
    EXPECT_EQ(claim.Resolve(Desk()), kOther);
    // A new claim counts from the desktop's counts now.
    claim.Claim(kPicture, true, 6, 7);
    // The claim was made at 6 and 7 and the input still says 6 and 7, so it holds although it
    // would end on a press.
    EXPECT_EQ(claim.Resolve(in), kPicture);
    // Drop ends a claim whose counts still match, which Resolve alone would have kept.
    claim.Drop();
    EXPECT_EQ(claim.Resolve(in), kOther);
}

TEST(ForegroundClaim, ACaptureLeavesTheClaimToBeJudgedAfterIt) {
    // A drag that began on the freshly shown picture: the press would end the showing claim, but
    // while the mouse is held the picture is the foreground; released, the lapse is seen.
    ForegroundClaim claim;
    claim.Claim(kPicture, true, 5, 7);
    ClaimInput in = Desk();
    in.presses = 8;
    in.capture = kPicture;
    EXPECT_EQ(claim.Resolve(in), kPicture);
    in.capture = 0;
    // The counts are the same as in the call before, 8 presses against 7; just the capture is
    // gone. So the held mouse must not have moved the claim's count up to 8.
    EXPECT_EQ(claim.Resolve(in), kOther);
    EXPECT_EQ(claim.Holder(), 0u);
}

}  // namespace
}  // namespace zorbelin::qt
