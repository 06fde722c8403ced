#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Places in ruvo's window, in its own coordinates, as the form lays it out.
inline constexpr QSize kDesignedSize{678, 582};
inline constexpr QPoint kCloseCross{647, 14};
// Bare background above the view buttons: a click there does nothing but end a drag.
inline constexpr QPoint kTitleBand{450, 20};
inline constexpr QPoint kDataEntryFace{374, 61};
inline constexpr QPoint kAlertViewFace{531, 61};
inline constexpr QPoint kSubmitButton{620, 506};
inline constexpr QPoint kTaxNoField{72, 508};    // Edit1
inline constexpr QPoint kOfficerField{555, 508}; // Edit6
inline constexpr QRect kGridArea{3, 78, 676, 415};
// The tax number of the grid's first row.
inline constexpr QPoint kFirstTaxNoCell{60, 108};
