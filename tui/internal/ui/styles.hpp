// The console's palette and named styles, built once before the first frame.
#pragma once

#include <string>
#include <string_view>

#include "style/style.hpp"

namespace ui {

inline constexpr style::Color colorBackground = style::Color::Hex("#1a1b26");
inline constexpr style::Color colorPrimary = style::Color::Hex("#7aa2f7");
inline constexpr style::Color colorCyan = style::Color::Hex("#7dcfff");
inline constexpr style::Color colorGreen = style::Color::Hex("#9ece6a");
inline constexpr style::Color colorRed = style::Color::Hex("#f7768e");
inline constexpr style::Color colorYellow = style::Color::Hex("#e0af68");
inline constexpr style::Color colorMuted = style::Color::Hex("#565f89");
inline constexpr style::Color colorBorder = style::Color::Hex("#3b4261");

// Shares its padding with StyleTabInactive, so a label keeps its width when the highlight moves on
// or off it.
inline const style::Style StyleTabActive =
    style::Style().Bold().Foreground(colorBackground).Background(colorPrimary).Padding(0, 2);
inline const style::Style StyleTabInactive =
    style::Style().Foreground(colorMuted).Background(colorBackground).Padding(0, 2);
inline const style::Style StyleTabBar =
    style::Style().Border(style::BorderKind::Normal, false, false, true, false).BorderForeground(colorBorder);
inline const style::Style StyleHeader = style::Style().Bold().Foreground(colorPrimary).MarginBottom(1);
inline const style::Style StyleOK = style::Style().Foreground(colorGreen).Bold();
inline const style::Style StyleError = style::Style().Foreground(colorRed).Bold();
inline const style::Style StyleWarning = style::Style().Foreground(colorYellow);
inline const style::Style StyleMuted = style::Style().Foreground(colorMuted);
// The setup view's kPaneFrameRows and kPanePadding repeat this border and padding, so they must
// change together: one border and one padding row above and below make 4 rows, and at a Width of
// 80 the text gets 80 - 2 * 2 = 76 cells.
inline const style::Style StyleBorder =
    style::Style().Border(style::BorderKind::Rounded).BorderForeground(colorBorder).Padding(1, 2);
inline const style::Style StyleHelp = style::Style().Foreground(colorMuted).MarginTop(1);
// A copy made at start-up, so it must stay below StyleTabActive: placed above, it would copy a
// style not yet constructed.
inline const style::Style stylePrimaryInner = StyleTabActive;
inline const style::Style styleCyanInner = style::Style().Foreground(colorCyan);

// Renders text with a fixed style.
struct styleRenderer {
  // Not owned; the style must outlive the renderer, as the namespace-level ones below do.
  const style::Style* s;
  std::string Render(std::string_view text) const { return s->Render(text); }
};
// Renders exactly as an active tab does, background and padding included, not just in the primary
// colour.
inline const styleRenderer StylePrimary{&stylePrimaryInner};
inline const styleRenderer StyleCyan{&styleCyanInner};

}  // namespace ui
