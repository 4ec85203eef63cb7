#pragma once
// The state behind Database and Transaction, which the statements of this
// folder read (the attachment, the running transaction, the generation of
// the attachment). Used only inside this folder.
#include "fbdatabase.h"

#include <firebird/Interface.h>

#include <vector>

namespace orv::fb {

struct Transaction::Impl {
    Database* db = nullptr;
    Firebird::ITransaction* tra = nullptr;
    unsigned long long generation = 0; // of the attachment it was started on
    Access access = Access::Default;
};

struct Database::Impl {
    Firebird::IAttachment* att = nullptr;
    QString name;
    unsigned long long generation = 0; // changes with every open and close
    std::vector<Transaction::Impl*> transactions;
};

} // namespace orv::fb
