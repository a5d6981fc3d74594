#pragma once

#include <QString>

namespace kln2 {

// One line of project information.
struct INFO_REC {
    QString LINE;
};

}  // namespace kln2
