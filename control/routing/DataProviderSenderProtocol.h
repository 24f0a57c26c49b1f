#pragma once
// Implemented by objects that publish a value and carry their own list of senders (the cue value
// data sources); the Send tab edits that list through it. Main thread.
#include "platform/basics/MutLockArray.h"

#include <QtGlobal>
#include <memory>

class DataSender;

class DataProviderSenderProtocol {
public:
    virtual ~DataProviderSenderProtocol() = default;
    // The holders, in the order the provider sends through them.
    virtual MutLockArray<std::shared_ptr<DataSender>>& senderArray() = 0;
    // A holder configured for the provider's value type, appended to the list.
    virtual std::shared_ptr<DataSender> createDataSender() = 0;
    virtual std::shared_ptr<DataSender> dataSenderAtIndex(qsizetype index) = 0;
    // Tears the holder down and removes it; an index outside the list does nothing.
    virtual void deleteDataSenderAtIndex(qsizetype index) = 0;
    virtual qsizetype dataSenderCount() = 0;
    // Shows the holder's concrete sender in its kind's inspector; nothing for an index without a
    // holder or a holder of kind none.
    virtual void inspectSenderAtIndex(qsizetype index) = 0;
};
