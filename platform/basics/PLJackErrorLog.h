#pragma once
// libjack reports errors to one function for the whole process, so every JACK client of the
// program (MIDI, audio) installs this same one. libjack calls it on its own threads, which it
// cancels asynchronously when a client closes: a cancel can land on any instruction in here. So
// the function only copies the line into a fixed table (no lock, allocation, log or change of
// the thread's cancel state) and PLJackErrorLogFlush, on a thread of ours, logs what was kept
// ("JACK: ..."), rate-limited, in order. PLJackClient's thread flushes after each of its looks.
// A look for a server is expected to fail while none runs: while a PLJackQuiet lives on a
// thread, libjack's complaints on that thread are not kept.

// For jack_set_error_function. Any thread, cancellable anywhere.
void PLJackErrorLine(const char* text);
// Logs the lines kept since the last flush. Not on a libjack thread.
void PLJackErrorLogFlush();

class PLJackQuiet {
public:
    explicit PLJackQuiet(bool quiet = true);
    ~PLJackQuiet();
    PLJackQuiet(const PLJackQuiet&) = delete;
    PLJackQuiet& operator=(const PLJackQuiet&) = delete;

private:
    bool was_;
};
