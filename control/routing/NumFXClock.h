#pragma once
// The clock of the value effects, in seconds: a chain's time since its last evaluation and the
// stamps of the delay's samples. The monotonic host clock, so that a change of the wall clock
// never moves a delay; a test gives its own.
// Any thread; a plain function pointer, so that reading it never allocates or locks.
namespace NumFXClock {

using Function = double (*)();

double now();
// Null restores the host clock.
void setClock(Function clock);

} // namespace NumFXClock
