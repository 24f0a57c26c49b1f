#pragma once
// Whether the process's movie decoders as a whole keep up: over budget from the first item that
// cannot reach its playhead, within it again once none has fallen behind for a while. Each change
// is one log line for the process, however many layers it touches. Decode threads note; any
// thread reads.
class PLAVFDecodeBudget {
public:
    static bool over();
    // An item fell behind its playhead with `playing` movies playing.
    static void noteFellBehind(int playing);
    // Now and then from every decode thread: ends the over-budget state once it has lasted out.
    static void noteMaybeWithin();
};
