#pragma once

// Selecting the firmware and the model the program works for: the selection the drive selection
// window makes, a drive or file adopts, or the program starts with. The tables are rebuilt for
// it once, and selectionChanged tells the windows.

#include <QtGlobal>

#include <functional>
#include <optional>

namespace kln2 {

// In place of a model: the model selected now stays (with its frame rating).
inline constexpr int kKeepModel = 0;

struct SelectionOptions {
    // The firmware number to record; by default the firmware table's number at the index. A
    // file or a starter brings its own number, and the standard firmware is number 0.
    std::optional<quint16> flashNumber;
    // The frame rating to record; by default the model table's. A file or a starter brings its own.
    std::optional<qint32> frameRating;
    // A new selection is not a modified project; a project being loaded keeps its flags.
    bool clearProjectModified = true;
    // Work that needs the new selection but the tables of the old one.
    std::function<void()> beforeRebuild;
};

// Selects the firmware at flashIndex of the firmware table and Model (1-based, as in the model
// table, or kKeepModel), rebuilds the tables and emits selectionChanged. An index outside the
// tables selects nothing and returns false.
bool selectFirmwareAndModel(int flashIndex, int model, const SelectionOptions &options = {});

}  // namespace kln2
