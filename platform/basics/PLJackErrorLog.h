#pragma once
// libjack reports errors to one function for the whole process, so every JACK client of the
// program (MIDI, audio) installs this same one: it logs the line ("JACK: ..."), rate-limited.
// A look for a server is expected to fail while none runs: while a PLJackQuiet lives on a
// thread, libjack's complaints on that thread are not logged. PLJackClient hands the function to
// jack_set_error_function. Any thread.

// For jack_set_error_function.
void PLJackErrorLine(const char* text);

class PLJackQuiet {
public:
    explicit PLJackQuiet(bool quiet = true);
    ~PLJackQuiet();
    PLJackQuiet(const PLJackQuiet&) = delete;
    PLJackQuiet& operator=(const PLJackQuiet&) = delete;

private:
    bool was_;
};
