#pragma once

#include <filesystem>

// Where the tests find the checkout and the build. Only the unit behind these (written by
// the build from TestPaths.cpp.in) knows the two paths, so every other test object is the
// same in any checkout and the compiler cache can share it.
namespace testsupport {

// The checkout: resources, reference pictures, fixtures.
const std::filesystem::path& sourceDir();
// The build folder: the programs, and the pictures the tests write for a person to look at.
const std::filesystem::path& binaryDir();

} // namespace testsupport
