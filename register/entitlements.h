// Entitlements: what a customer bought, and the activation code that turns a
// customer's fingerprint into a licence under it (register/activationcode.h).
//
// An entitlement allows `machines` machines one licence each for its
// product: a machine holds one of its seats while it is not retired and holds
// a licence that the entitlement made and that is not revoked. A machine that
// holds a seat is issued again for free; a new one takes a free seat; beyond
// the limit it is refused, and only the vendor moves a seat (`register issue
// --transfer`, which retires the old machine and revokes its licences).
//
// The code is stored only as its digest, and its last group for people to
// name it by. Every operation runs inside the caller's transaction.
#ifndef TALLYVAR_REGISTER_ENTITLEMENTS_H_
#define TALLYVAR_REGISTER_ENTITLEMENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "licence/licencetext.h"
#include "register/register.h"

struct EntitlementTerms {
  std::string customer, product;
  int machines = 1;
  std::optional<int> days;         // a licence lasts this many days from its issue
  std::optional<int64_t> expires;  // or ends at this time, and the entitlement with it
  std::vector<std::string> features;
  int tolerate = 1;  // the licences' tolerance (licence/identity.h)
  std::optional<int> maxTransfers;
};

struct EntitlementRecord {
  int64_t id = 0;
  EntitlementTerms terms;
  std::string codeTail;  // the code's last group
  int64_t created = 0;
  std::optional<int64_t> revoked;
  int64_t seatsUsed = 0;
};

// The terms of a licence issued under the entitlement at now: its product,
// the customer as holder, its features and tolerance, valid from now for
// its days or up to its expiry.
tallyvar::licence::LicenceTerms EntitlementLicenceTerms(const EntitlementTerms& terms, int64_t now);

// Records an entitlement under a new code and returns the code in canonical
// form: the one time it exists outside the customer's hands. Throws
// RegisterUnusable when the random generator fails.
std::string CreateEntitlement(Register& reg, const EntitlementTerms& terms, int64_t now, int64_t* id);

// The entitlements (of a customer, when not ""), oldest first, with their
// seats used.
std::vector<EntitlementRecord> Entitlements(Register& reg, const std::string& customer);

// The entitlement of a code in canonical form, or none.
std::optional<EntitlementRecord> EntitlementOfCode(Register& reg, const std::string& canonical);

// Ends the entitlement named by its whole code or by its tail (the last
// group, either case), at now; one ended before keeps its time. Throws
// RegisterRefusal: kNoSuchEntitlement, or kAmbiguous when a tail names
// several.
EntitlementRecord RevokeEntitlement(Register& reg, const std::string& codeOrTail, int64_t now);

// Whether the entitlement has ended by now: revoked, or past its expiry.
bool EntitlementEnded(const EntitlementRecord& entitlement, int64_t now);

// The first step of an activation's transaction, before anything is read:
// on PostgreSQL it waits until no other activation is under way, on any
// desk, so that concurrent activations queue rather than collide and fail
// as serialization conflicts (the transaction's view of the register is
// taken after the wait); SQLite's write lock queues them already.
void QueueActivation(Register& reg);

// The seat a licence for machine, from its request, takes under the
// entitlement at now: "reissue" or "new"; and records that an activation is
// under way, so that concurrent activations of one entitlement queue on its
// row. The entitlement is as read in the caller's transaction
// (EntitlementOfCode): its seatsUsed is the count of seats held, and the
// decision lists no holders. A reissue supersedes the machine's licences for the product issued
// from other facts, as `register issue` does (Register::Supersede): their
// serials in the decision. Throws RegisterRefusal(kSeatLimit) when every
// seat is held by another machine.
SeatDecision TakeEntitlementSeat(Register& reg, const EntitlementRecord& entitlement, int64_t machine,
                                 int64_t request, int64_t now);

// Records that the licence of this serial was made under the entitlement.
void LinkEntitlementLicence(Register& reg, int64_t entitlement, const std::string& serial);

// The seats an entitlement's licences hold now.
int64_t EntitlementSeatsUsed(Register& reg, int64_t entitlement);

#endif  // TALLYVAR_REGISTER_ENTITLEMENTS_H_
