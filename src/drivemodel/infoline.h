#pragma once

#include <QString>

namespace kln2 {

// One line of project information.
struct InfoLine {
    QString line;
};

}  // namespace kln2
