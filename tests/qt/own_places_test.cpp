/*
 * Replays scripts of moves sent and moves reported through an OwnPlaces and checks which windows
 * come out as strays, and with which place to go back to. In these scripts a notice is the
 * program's own if its place is still awaited or is the last one sent; another place makes the
 * window a stray. The table plays each script on a fresh object, asks HasStrays and then empties
 * the list with TakeStrays. The other tests cover what follows a taking, forgetting a window, and
 * a long run of moves without notices.
 */
#include "own_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorbelin::qt {
namespace {

constexpr OwnPlaces::Window kPicture = 0x600008;
constexpr OwnPlaces::Window kOther = 0x200001;

struct Step {
    char op;  // 's': the program sent the window there; 'n': the server's notice of it there
    OwnPlaces::Window window;
    int x, y;
};

// The expected strays carry the place to send the window back to, not the place it strayed to:
// sent to 10,20 and then reported at 400,300, the picture is expected as 10,20.
struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<OwnPlaces::Stray> strays;
};

TEST(OwnPlaces, NoticesOfPlacesNeverSentMakeStrays) {
    const Case cases[] = {
        {"the program's moves arriving in order",
         {{'s', kPicture, -500, -420},
          {'s', kPicture, -500, 312},
          {'s', kPicture, 766, 312},
          {'n', kPicture, -500, -420},
          {'n', kPicture, -500, 312},
          {'n', kPicture, 766, 312}},
         {}},
        {"notices that change no place (a restack, a size) and the toolkit's own copy of a move",
         {{'s', kPicture, 10, 20},
          {'n', kPicture, 10, 20},
          {'n', kPicture, 10, 20},
          {'n', kPicture, 10, 20}},
         {}},
        {"a move sent while the last one's notice is still on its way",
         {{'s', kPicture, 10, 20}, {'s', kPicture, 30, 20}, {'n', kPicture, 30, 20}},
         {}},
        {"someone else's move after the program's",
         {{'s', kPicture, 10, 20}, {'n', kPicture, 10, 20}, {'n', kPicture, 400, 300}},
         {{kPicture, 10, 20}}},
        {"a return to a place sent before and already reported",
         {{'s', kPicture, -500, -420},
          {'n', kPicture, -500, -420},
          {'s', kPicture, -500, 312},
          {'s', kPicture, 766, 312},
          {'n', kPicture, -500, 312},
          {'n', kPicture, 766, 312},
          {'n', kPicture, -500, -420}},
         {{kPicture, 766, 312}}},
        {"someone else's move between two of the program's: back to the last sent",
         {{'s', kPicture, 10, 20},
          {'s', kPicture, 30, 20},
          {'n', kPicture, 10, 20},
          {'n', kPicture, 400, 300},
          {'n', kPicture, 30, 20}},
         {{kPicture, 30, 20}}},
        {"told once however often it strays before it is taken",
         {{'s', kPicture, 10, 20}, {'n', kPicture, 1, 1}, {'n', kPicture, 2, 2}},
         {{kPicture, 10, 20}}},
        {"windows the program never moved are none of its business",
         {{'s', kPicture, 10, 20}, {'n', kOther, 400, 300}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnPlaces places;
        for (const Step& s : c.steps) {
            if (s.op == 's')
                places.Sent(s.window, s.x, s.y);
            else
                places.Noticed(s.window, s.x, s.y);
        }
        // Asked before TakeStrays, which empties the list: the same question after it must answer
        // no.
        EXPECT_EQ(places.HasStrays(), !c.strays.empty());
        const std::vector<OwnPlaces::Stray> got = places.TakeStrays();
        // Fatal on a mismatch, since the loop below indexes both lists by the length of the first.
        ASSERT_EQ(got.size(), c.strays.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].window, c.strays[i].window);
            EXPECT_EQ(got[i].x, c.strays[i].x);
            EXPECT_EQ(got[i].y, c.strays[i].y);
        }
        EXPECT_FALSE(places.HasStrays()) << "taken once";
    }
}

TEST(OwnPlaces, AStraySentBackIsAtHomeAgainAndAWindowGoneIsForgotten) {
    OwnPlaces places;
    places.Sent(kPicture, 10, 20);
    places.Noticed(kPicture, 10, 20);
    places.Noticed(kPicture, -500, -420);
    const auto strays = places.TakeStrays();
    ASSERT_EQ(strays.size(), 1u);
    // Sent back: its notice is the program's own again.
    places.Sent(kPicture, strays[0].x, strays[0].y);
    places.Noticed(kPicture, 10, 20);
    EXPECT_FALSE(places.HasStrays());
    // Gone before its stray was taken: nothing is left of it.
    places.Noticed(kPicture, 7, 7);
    // Forget has to drop the waiting stray and the remembered home together. If the home stayed,
    // the notice at 8,8 below would make a stray again.
    places.Forget(kPicture);
    EXPECT_FALSE(places.HasStrays());
    places.Noticed(kPicture, 8, 8);
    EXPECT_FALSE(places.HasStrays());
}

TEST(OwnPlaces, NoticesThatNeverComeDoNotPileUp) {
    // A window whose notices this connection is not told: what is remembered stays bounded,
    // and the last place still counts as home.
    OwnPlaces places;
    // The last place sent is 99999,0, so the notice that follows matches home although none of the
    // earlier moves was ever reported.
    for (int i = 0; i < 100000; ++i) places.Sent(kPicture, i, 0);
    places.Noticed(kPicture, 99999, 0);
    EXPECT_FALSE(places.HasStrays());
    places.Noticed(kPicture, 5, 0);  // older than any remembered: someone else's
    EXPECT_TRUE(places.HasStrays());
}

}  // namespace
}  // namespace zorbelin::qt
