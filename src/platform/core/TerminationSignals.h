#pragma once

// Ends the event loop, as closing the program's main window would, when the process is asked to
// terminate from outside (SIGINT from Ctrl+C in a terminal, SIGTERM from a script), so that every
// object is freed and every thread joined on the way out. Call once, after the application
// object exists. Does nothing where the system has no such signals.
void QuitOnTerminationSignals();
