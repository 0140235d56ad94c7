// The two facts of KTallyvar::Gather whose failure no test can cause on a
// working host: a GUID generator that refuses, and a host-name query that
// fails. Everything else Gather reads (clock, registry, adapter table) is
// varied for real. Production code never changes these.
#ifndef TALLYVAR_COLLECTOR_GATHER_SEAM_H_
#define TALLYVAR_COLLECTOR_GATHER_SEAM_H_

class KGuid;

struct KGatherSeam {
  // Fills `guid` with a fresh value; false on failure. Default: KGuid::Generate.
  bool (*generateGuid)(KGuid& guid);
  // QueryHostName's contract. Default: QueryHostName.
  bool (*queryHostName)(char* buffer, int size);
};

// The seam in effect (process-wide; tests swap entries and restore them).
KGatherSeam& GatherSeam();
// The production entries.
KGatherSeam RealGatherSeam();

#endif  // TALLYVAR_COLLECTOR_GATHER_SEAM_H_
