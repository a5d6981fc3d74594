#pragma once

#include <QSizeF>

// Page geometry shared by the report's outputs, in layout units of 1/96 inch.
namespace kln2::report::layout {

inline constexpr qreal kDpi = 96.0;
inline constexpr qreal kA4Width = 210.0 / 25.4 * kDpi;
inline constexpr qreal kA4Height = 297.0 / 25.4 * kDpi;
inline constexpr qreal kMargin = 12.0 / 25.4 * kDpi;
inline constexpr qreal kFooterHeight = 30.0;
inline constexpr qreal kPictureMaxWidth = 690.0;

// The height of the part of a page that the text flows into.
inline qreal bodyHeight(const QSizeF &page) { return page.height() - 2 * kMargin - kFooterHeight; }

}  // namespace kln2::report::layout
