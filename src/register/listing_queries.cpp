#include "app/Unit1.h"
#include "db/database.h"
#include "register/statements.h"
#include "ui/scroll_return.h"
#include "ui/write_refusals.h"

// Replacing a query's statement: close, clear, add the one line, then open.

void TForm1::ReloadListing(TListing listing) {
    // A listing that could not be replaced (a server away, a file held by another program)
    // stays on screen rather than an empty grid.
    if (Query1->Active()) {
        try {
            DefaultDatabase()->HasTable(QStringLiteral("dat"));
        } catch (const EDatabaseError &error) {
            if (RegisterAway(error)) ShowRegisterAway();
            throw;
        }
    }
    ForgetReturnRow(); // the opening's after-scroll belongs to no move
    Query1->Close();   // a pending edit or insert goes unwritten
    Query1->SQL->Clear();
    // The alert view shows the chosen officer's enterprises; entry mode, and the ordered listing
    // the close cross leaves in it, the whole register.
    const bool officersOwn = listing == TListing::Ordered && BrowseMode == 1 && !OfficerName.isEmpty();
    Query1->SQL->Add(QString::fromLatin1(officersOwn                    ? kOfficerOrderedListing
                                         : listing == TListing::Ordered ? kOrderedListing
                                                                        : kUnorderedListing));
    if (officersOwn) Query1->Params[0].SetAsString(OfficerName);
    try {
        Query1->Open();
    } catch (const EDatabaseError &error) {
        // Left closed by a server away: the officer's next action opens it again.
        if (RegisterAway(error)) ShowRegisterAway();
        throw;
    }
    FitEntryRowToColumns();
}

int TForm1::CountTaxNo(const QString &taxNo) {
    Query2->Close();
    Query2->SQL->Clear();
    Query2->SQL->Add(QString::fromLatin1(kDuplicateCount));
    Query2->Params[0].SetAsString(taxNo);
    Query2->Open();
    return Query2->RecordCount();
}
