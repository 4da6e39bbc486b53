// OpenSSL's libraries are loaded when the program first speaks TLS, not as it starts: the
// window's start does not wait for them to be loaded and linked. The engine's calls into OpenSSL
// go through functions of the same names that load the libraries on their first call and then
// call OpenSSL's own.
#pragma once

#include <string>

namespace brevlon {

// Loads OpenSSL's libraries unless that was done: empty when they are loaded, else why they
// could not be. Called before a TLS context is made, so that a broken installation is told as
// an error of the run, not as the end of the program.
const std::string& LoadOpenSsl();

} // namespace brevlon
