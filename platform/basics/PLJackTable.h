#pragma once
// Whether the server's connection table has caught up with ports that went: every connection
// into one of the client's own input ports comes from an output port that is there. One from a
// port no longer there is the old table still, and that port's number may be given to a new input
// port before the table changes; libjack then loops between the two when the input is read.
// Not on the process thread: it asks the server and allocates.
#include <jack/jack.h>

inline bool PLJackInputsFromLivePorts(jack_client_t* client)
{
    bool settled = true;
    const char** ports = jack_get_ports(client, nullptr, nullptr, JackPortIsInput);
    for (const char** p = ports; p && *p && settled; ++p) {
        jack_port_t* port = jack_port_by_name(client, *p);
        if (!port || !jack_port_is_mine(client, port))
            continue;
        const char** from = jack_port_get_all_connections(client, port);
        for (const char** f = from; f && *f && settled; ++f) {
            jack_port_t* src = jack_port_by_name(client, *f);
            settled = src && (jack_port_flags(src) & JackPortIsOutput) != 0;
        }
        if (from)
            jack_free(from);
    }
    if (ports)
        jack_free(ports);
    return settled;
}
