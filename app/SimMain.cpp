/*
 * Starts the updater on the simulated pedal; JUCE's macro supplies main.
 */
#include "app/SimApplication.h"

START_JUCE_APPLICATION (SimApplication)
