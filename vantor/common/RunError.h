// A run that cannot go on: the simulated state stopped being meaningful
// (a non-finite number). Unlike InputError it is found while stepping.
#pragma once

#include <stdexcept>
#include <string>

namespace vantor {

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vantor
