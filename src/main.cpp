/*
 * Passes the arguments to app::run and returns its result as the exit code.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return marplune::app::run(argc, argv); }
