// Test helper: everything a machine holds as text (its registry, settings
// and log from the database, and every file and folder of drive C with its
// bytes), so that two states can be compared.
#pragma once

#include <string>

namespace testing_support {

// Read through a connection of its own; "(cannot read ...)" when the
// database cannot be read.
std::string DumpMachine(const std::string& machineFolder);

}  // namespace testing_support
