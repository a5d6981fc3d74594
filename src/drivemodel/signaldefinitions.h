#pragma once

namespace kln2 {

// Defines the 21 monitor and trend signals (registers from 2000) and their two read blocks.
void buildSignalTable(int flag);

}  // namespace kln2
