#pragma once

// The window frmTune as a table: every control's name, kind, caption, place,
// size and tab index, the window's client size, the label font and the dots'
// colour. Both front ends (window/qt and window/win32) build the window from
// here, so the two cannot drift apart. Places and sizes are pixels at 96 dots
// per inch (the layout's twips divided by 15), from the client area's
// top-left corner. Standard C++ only: no toolkit.

#include "Controls.h"
#include "Strings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tonewick::layout {

inline constexpr int kClientWidth = 232;
inline constexpr int kClientHeight = 178;
// timRepeat is created armed: the start-up tick.
inline constexpr int kStartupTickMs = 3000;

inline constexpr Control cmdStop{"cmdStop", Kind::CommandButton, "Stop", 128, 144, 89, 25, 0};
inline constexpr Control chkRepeat{"chkRepeat", Kind::CheckBox, "Repeat Play", 8, 144, 89, 17, 9};
// The string buttons say the strings' names.
inline constexpr Control cmd4thG{"cmd4thG", Kind::CommandButton, strings::kNames[3], 176, 112, 49, 25, 8};
inline constexpr Control cmd3rdC{"cmd3rdC", Kind::CommandButton, strings::kNames[2], 120, 112, 49, 25, 7};
inline constexpr Control cmd2ndE{"cmd2ndE", Kind::CommandButton, strings::kNames[1], 64, 112, 49, 25, 6};
inline constexpr Control cmd1stA{"cmd1stA", Kind::CommandButton, strings::kNames[0], 8, 112, 49, 25, 5};
// The control array maru, by string index.
inline constexpr std::array<Control, 4> maru{{
    {"maru(0)", Kind::Circle, "", 48, 8, 17, 17, kNoTabIndex},
    {"maru(1)", Kind::Circle, "", 48, 32, 17, 17, kNoTabIndex},
    {"maru(2)", Kind::Circle, "", 48, 56, 17, 17, kNoTabIndex},
    {"maru(3)", Kind::Circle, "", 48, 80, 17, 17, kNoTabIndex},
}};
inline constexpr Control lbl4th{"lbl4th", Kind::Label, "4th", 8, 80, 33, 17, 4};
inline constexpr Control lbl3rd{"lbl3rd", Kind::Label, "3rd", 8, 56, 33, 17, 3};
inline constexpr Control lbl2nd{"lbl2nd", Kind::Label, "2nd", 8, 32, 33, 17, 2};
inline constexpr Control lbl1st{"lbl1st", Kind::Label, "1st", 8, 8, 33, 17, 1};
inline constexpr Control imgFingerBoard{"imgFingerBoard", Kind::Picture, "", 72, 8, 145, 93, kNoTabIndex};

// By string index: the button that chooses the string and its label.
inline constexpr std::array<const Control*, 4> stringButtons{&cmd1stA, &cmd2ndE, &cmd3rdC, &cmd4thG};
inline constexpr std::array<const Control*, 4> stringLabels{&lbl1st, &lbl2nd, &lbl3rd, &lbl4th};

// Every placed control, in the order the window creates them.
inline constexpr std::array creationOrder{
    &cmdStop, &chkRepeat, &cmd4thG, &cmd3rdC, &cmd2ndE, &cmd1stA, &maru[3],        &maru[2],
    &maru[1], &maru[0],   &lbl4th,  &lbl3rd,  &lbl2nd,  &lbl1st,  &imgFingerBoard,
};

// Every control that holds a tab index, in that order. The labels hold
// theirs but never take the focus; they keep their place among the controls,
// which is the order a screen reader lists them in.
inline constexpr auto tabOrder = [] {
    constexpr auto tabbed = [](const Control* c) { return c->tabIndex != kNoTabIndex; };
    std::array<const Control*, std::count_if(creationOrder.begin(), creationOrder.end(), tabbed)> order{};
    std::copy_if(creationOrder.begin(), creationOrder.end(), order.begin(), tabbed);
    std::sort(order.begin(), order.end(), [](const Control* a, const Control* b) { return a->tabIndex < b->tabIndex; });
    return order;
}();

// The controls that take the focus, in the order Tab moves it.
inline constexpr auto focusOrder = [] {
    constexpr auto focused = [](const Control* c) { return c->takesFocus(); };
    std::array<const Control*, std::count_if(tabOrder.begin(), tabOrder.end(), focused)> order{};
    std::copy_if(tabOrder.begin(), tabOrder.end(), order.begin(), focused);
    return order;
}();

// Each control once in the creation order, and the tab indexes 0, 1, 2, ...
// with none missing or twice: a slip in the table fails the build rather
// than leaving a control out of the window or the tab order.
static_assert([] {
    constexpr std::array every{
        &cmdStop, &chkRepeat, &cmd4thG, &cmd3rdC, &cmd2ndE, &cmd1stA, &maru[0],        &maru[1],
        &maru[2], &maru[3],   &lbl4th,  &lbl3rd,  &lbl2nd,  &lbl1st,  &imgFingerBoard,
    };
    if (creationOrder.size() != every.size())
        return false;
    // By name: a sanitized build cannot compare two objects' addresses here.
    for (const Control* c : every)
        if (std::count_if(creationOrder.begin(), creationOrder.end(),
                          [c](const Control* d) { return d->name == c->name; })
            != 1)
            return false;
    for (std::size_t i = 0; i < tabOrder.size(); ++i)
        if (tabOrder[i]->tabIndex != static_cast<int>(i))
            return false;
    return true;
}());

// The labels' font. Where the face is missing, the system picks a bold face
// of the same size.
struct Font {
    std::string_view face; // UTF-8
    std::string_view fallbackFace;
    int points;
    int weight;
    int charset;
};
inline constexpr Font labelFont{"ＭＳ Ｐゴシック", "MS PGothic", 12, 700, 128};

// The dots: filled, no outline.
inline constexpr Rgb dotColour{255, 0, 0};

// What a screen reader is told of the controls that show no text. The lit dot
// is the only sign of the chosen string, so it speaks with its label's words.
inline std::string chosenStringName(int stringIndex)
{
    return std::string(stringLabels[static_cast<std::size_t>(stringIndex)]->caption) + " string chosen";
}
inline constexpr std::string_view fingerBoardName = "Fingerboard";
inline constexpr std::string_view fingerBoardDescription =
    "Diagram of the neck lying on its side: the nut at the left, three frets, and the four strings, 1st at the top "
    "to 4th at the bottom, each beside its label and dot";

} // namespace tonewick::layout
