#pragma once
// Whether the server's connection table has caught up with ports that went: every connection
// into one of the client's own input ports comes from an output port that is there. One from a
// port no longer there is the old table still, and that port's number may be given to a new input
// port before the table changes; libjack then loops between the two when the input is read.
// Not on the process thread, but for PLJackIsLiveOutput: they ask the server and allocate.
#include <jack/jack.h>

// Calls port(p) for each of the client's own input ports, then source(p, s) for each port joined
// to it (s null: gone since the table was read).
template <class Port, class Source>
void PLJackForEachInput(jack_client_t* client, Port&& port, Source&& source)
{
    const char** ports = jack_get_ports(client, nullptr, nullptr, JackPortIsInput);
    for (const char** p = ports; p && *p; ++p) {
        jack_port_t* own = jack_port_by_name(client, *p);
        if (!own || !jack_port_is_mine(client, own))
            continue;
        port(own);
        const char** from = jack_port_get_all_connections(client, own);
        for (const char** f = from; f && *f; ++f)
            source(own, jack_port_by_name(client, *f));
        if (from)
            jack_free(from);
    }
    if (ports)
        jack_free(ports);
}

// A port that went reads as an input port (libjack marks it so) until its number is given again.
// Any thread: it reads the server's shared table.
inline bool PLJackIsLiveOutput(jack_port_t* port) { return port && (jack_port_flags(port) & JackPortIsOutput) != 0; }

