#pragma once
// Reads a character folder the way Zorbelin's start-up does and records everything a character
// author wants to know about it: the settings, every frame, the outline, the animation and the
// first thing that would stop the program.

#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/core/bmp.h"
#include "zorbelin/core/image.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/shape.h"
#include "zorbelin/core/texts.h"

namespace zcheck {

// The main window's size; a frame is clipped to it.
using zorbelin::core::kWindowHeight;
using zorbelin::core::kWindowWidth;
inline constexpr int kTickMs = 35;

// The program's own texts.
using zorbelin::core::kInvalidGraphicMessage;
using zorbelin::core::kPictureMissingMessage;
using zorbelin::core::kReadErrorMessage;
using zorbelin::core::kSettingsMissingMessage;
using zorbelin::core::OpenErrorMessage;
inline constexpr const char* kApplicationTitle = "Zorbelin";

enum class SettingSource {
    File,     // the file gives a value
    Missing,  // no such section or key: 0
    Empty,    // the key has no value: 0
};

struct Setting {
    const char* section;
    const char* key;
    std::int32_t value = 0;
    SettingSource source = SettingSource::Missing;
    std::string text;  // the value as written, when the file gives one
};

enum class FrameStatus {
    Loaded,          // decoded into a picture
    NoPicture,       // a file of length 0: a bitmap that draws nothing
    NotFound,        // the probe fails: no such file
    IsFolder,        // the probe fails: the path names a folder (key missing or empty)
    CannotOpen,      // the probe fails: the file exists but does not open for reading
    NotPlainFile,    // the probe fails: a FIFO, a device, a socket, a device name
    LinkLoop,        // the probe fails: symbolic links that lead round in a circle
    OpenError,       // the probe passed but the load could not open or read the file
    ReadError,       // the load's read error: the file ends too early
    InvalidPicture,  // the load's invalid-picture error
    TooLarge,        // the load's error: more pixels than are left of the pictures' budget
    OutOfMemory,     // the load's error: the system had no memory for the picture
};

struct Frame {
    int number = 0;
    std::string key;                 // PAT01 ...
    std::string fileName;            // the key's value, as the program reads it
    std::size_t fullNameLength = 0;  // the value's length before the program's buffer cut it
    std::string path;                // as the program forms it: DIR\GRP\fileName
    std::string accessPath;          // the same path as this platform opens it
    FrameStatus status = FrameStatus::NotFound;
    bool hasInfo = false;  // info holds at least the header form
    zorbelin::core::BmpInfo info;
    std::string detail;  // what is wrong with the file, for a person
    zorbelin::core::Image image;

    bool largerThanWindow = false;
    bool largerThanFrame1 = false;
    bool smallerThanFrame1 = false;
    bool differsFromSettings = false;  // WIDTH / HEIGHT given and not this frame's size
};

// One stretch of the animation cycle in which the same frame was the last one drawn.
struct Segment {
    int frame = 0;
    std::int64_t ticks = 0;
    bool drawsNothing = false;  // the frame has no picture: the window keeps what it showed
};

struct Animation {
    bool on = false;
    std::int64_t cycleTicks = 0;        // from one end of cycle to the next
    std::int64_t firstFrame1Ticks = 0;  // frame 1 from start-up until the next frame is drawn
    std::vector<Segment> cycle;         // starts with the end of cycle, which draws frame 1
    bool staticPicture = false;         // nothing ever changes on the screen
};

enum class Outcome {
    Starts,
    SettingsMissing,   // settings message, then the program ends
    SettingsTooLarge,  // the settings-too-large message, then the program ends
    PictureMissing,    // picture message, then the program ends
    LoadError,         // error box, then the program ends
};

struct Stop {
    Outcome outcome = Outcome::Starts;
    int frame = 0;          // the frame it stopped at, 0 for none
    std::string message;    // the exact text the program shows
    bool errorBox = false;  // the application's error box rather than the simple message box
    std::string why;        // for a person: what is wrong
};

struct Report {
    std::string dir;           // the folder, absolute, as the program would see it
    std::string settingsPath;  // as the program forms it
    std::string settingsAccessPath;
    bool settingsFound = false;
    bool SettingsRead() const { return settingsFound && stop.outcome != Outcome::SettingsTooLarge; }
    std::vector<Setting> settings;  // in reading order
    std::int32_t patCount = 0;
    int frameLimit = 0;  // frames the program loads: PATCNT, at most 255

    std::vector<Frame> frames;  // those the loop reached, in order

    bool hasShape = false;  // frame 1 loaded (with or without a picture)
    std::uint32_t keyColor = zorbelin::core::kNoColor;
    std::vector<zorbelin::core::Span> spans;  // those the window shows, cut at its edges
    std::int64_t spanCount = 0;               // of the whole frame
    std::int64_t shapePixels = 0;
    std::int64_t shapePixelsInWindow = 0;
    std::size_t shapeRects = 0;     // rectangles of the window's shape, equal rows merged
    std::size_t picturePixels = 0;  // all frames loaded, against core::kPictureBudgetPixels

    Animation animation;
    std::vector<std::string> warnings;
    Stop stop;

    bool Starts() const { return stop.outcome == Outcome::Starts; }
    const Setting& Get(const char* key) const;
    const Frame* FrameAt(int number) const;  // nullptr when the loop did not reach it
};

// `dir` empty means the current directory.
Report Check(const std::string& dir);

// Sequence of the animation for the given settings, counted with the program's own stepper.
Animation PlanAnimation(std::int32_t animeMode, int frameLimit, std::int32_t startWait,
                        std::int32_t dispTime, const std::vector<Frame>& frames);

const char* StatusWord(FrameStatus s);       // "loaded", "no-picture", "not-found" ...
std::string ColorText(std::uint32_t color);  // "#rrggbb", or "none" for kNoColor

}  // namespace zcheck
