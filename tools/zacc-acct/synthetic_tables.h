// The proportions and value ranges of the synthetic accounting files that
// `generate` writes: the one place to tune how a generated file looks.
#ifndef ZACC_ACCT_SYNTHETIC_TABLES_H
#define ZACC_ACCT_SYNTHETIC_TABLES_H

#include <array>
#include <cstdint>
#include <string_view>

namespace zacc::acct::synthetic {

// What a generated record is, with its share per 10000 records.
enum class record_class { std_run, edit, cost, drs, tgs, ada, pces, prop, short_record, damaged };

struct class_share {
  record_class what;
  std::int64_t run_type_code;  // unused for short and damaged records
  std::uint64_t per_10000;
};

inline constexpr std::array<class_share, 10> class_shares{{
    {record_class::std_run, 1, 6150},
    {record_class::edit, 1, 1000},
    {record_class::cost, 10, 600},
    {record_class::drs, 100, 600},
    {record_class::tgs, 1000, 400},
    {record_class::ada, 10000, 300},
    {record_class::pces, 100000, 300},
    {record_class::prop, 1000000, 300},
    {record_class::short_record, 0, 150},
    {record_class::damaged, 0, 200},
}};

// Codes of damaged records: none of them names a run class. Half of the
// damaged records use one of these, the other half run_type_code 1 with an
// edit_flag other than 0 and 1.
inline constexpr std::array<std::int64_t, 7> damaged_run_type_codes{0, 2, 5, 11, 99, 10001, -1};
inline constexpr std::array<std::int64_t, 3> damaged_edit_flags{2, -1, 7};

// Per 10000 full records.
inline constexpr std::uint64_t it_abnormal_per_10000 = 80;   // it_return_code 32
inline constexpr std::uint64_t sp_abnormal_per_10000 = 150;  // sp_return_code 32
inline constexpr std::uint64_t sp_skipped_per_10000 = 500;   // sp_ran 0 (edit runs: 3000)
inline constexpr std::uint64_t edit_sp_skipped_per_10000 = 3000;
inline constexpr std::uint64_t odd_step_flag_per_10000 = 30;   // a step flag of 2
inline constexpr std::uint64_t edit_flag_on_per_10000 = 1000;  // edit_flag 1 beyond EDIT runs
inline constexpr std::uint64_t odd_cpu_per_10000 = 10;         // CPU seconds not accepted
inline constexpr std::uint64_t huge_vfru_per_10000 = 5;        // vfru_used of 1.0e7 or more
inline constexpr std::uint64_t odd_characteristic_per_10000 = 3;
inline constexpr std::uint64_t odd_usage_per_10000 = 10;

// it_return_code of a normal IT step: 0, or 1 to 4 (links and old modules).
inline constexpr std::uint64_t it_code_nonzero_per_10000 = 2000;
// sp_return_code of a normal SP step.
inline constexpr std::array<std::int64_t, 3> sp_codes{0, 4, 8};
inline constexpr std::array<std::uint64_t, 3> sp_code_per_10000{9000, 700, 300};

// CPU seconds, spread on a log scale.
inline constexpr double it_cpu_low = 0.05, it_cpu_high = 30.0;
inline constexpr double sp_cpu_low = 0.2, sp_cpu_high = 8000.0;
// Resource units charged: base + per IT second + per SP second.
inline constexpr double vfru_base = 0.5, vfru_per_it_second = 0.05, vfru_per_sp_second = 0.4;

// The problem characteristics 1 to 31: the range a value is drawn from
// (scaled by the run's problem size), the share of runs that report it, and
// the one run class that reports it (std_run here meaning every class).
struct characteristic_range {
  std::int64_t low, high;
  std::uint64_t per_10000;
  record_class only;
};

inline constexpr std::array<characteristic_range, 31> characteristic_ranges{{
    {50000, 5000000, 10000, record_class::std_run},  // PLX SIZE
    {20000, 2000000, 10000, record_class::std_run},  // WRK SIZE
    {5000, 500000, 10000, record_class::std_run},    // STRM WORK
    {2, 120, 10000, record_class::std_run},          // COMPONENTS
    {3, 800, 10000, record_class::std_run},          // STREAMS
    {1, 300, 10000, record_class::std_run},          // UOS BLOCKS
    {1, 150, 9000, record_class::std_run},           // UOS SECTIONS
    {1, 10, 3000, record_class::std_run},            // STREAM ATTRS
    {1, 50, 2000, record_class::std_run},            // SUBSTRM ATTRS
    {1, 5, 10000, record_class::std_run},            // SUBSTRM CLSES
    {1, 20, 10000, record_class::std_run},           // SUBSTREAMS
    {1, 10, 10000, record_class::std_run},           // STRM CLASSES
    {1, 30, 6000, record_class::std_run},            // CONVERGBLKS
    {1, 20, 3000, record_class::std_run},            // TRANSFER BLKS
    {1, 100, 5000, record_class::std_run},           // FORTRAN BLKS
    {1, 40, 4000, record_class::std_run},            // DESIGN SPECS
    {1, 200, 3000, record_class::std_run},           // SAMPLED VARS
    {1, 50, 3000, record_class::std_run},            // SYST-DEF TRS
    {1, 50, 2000, record_class::std_run},            // USER-DEF TRRS
    {1, 200, 10000, record_class::cost},             // COST BLOCKS
    {1, 50, 10000, record_class::cost},              // COST UNITS
    {1, 20, 3000, record_class::std_run},            // UTILITY BLKS
    {1, 30, 10000, record_class::cost},              // RAW MATL BLKS
    {1, 30, 10000, record_class::cost},              // PRODUCT BLKS
    {1, 10, 5000, record_class::cost},               // BY PRODBLKS
    {1, 1, 10000, record_class::cost},               // ECONOMIC BLKS
    {1, 200, 10000, record_class::drs},              // DRS DATA GRPS
    {1, 500, 10000, record_class::drs},              // DRS CASES
    {1, 100, 10000, record_class::tgs},              // TGS BLOCKS
    {1, 20, 2500, record_class::std_run},            // CHMSTRY BLKS
    {1, 2000, 1500, record_class::std_run},          // INTERACT CHNG
}};

// Resource types used by one run, and the usage count of each.
inline constexpr std::int64_t min_resource_types = 2, max_resource_types = 10;
inline constexpr std::int64_t max_usage = 30;

// Text of the identifiers.
inline constexpr std::array<std::string_view, 32> surnames{
    "ADAMS",  "BAKER",   "CLARK",  "DAVIS",  "EVANS",  "FISHER", "GARCIA", "HARRIS",
    "IRWIN",  "JONES",   "KELLER", "LEWIS",  "MILLER", "NELSON", "OWENS",  "PARKER",
    "QUINN",  "ROBERTS", "SMITH",  "TAYLOR", "USHER",  "VAUGHN", "WALKER", "YOUNG",
    "ZIMMER", "MORGAN",  "CARTER", "BROOKS", "HUGHES", "FOSTER", "BUTLER", "WARREN"};
inline constexpr std::array<std::string_view, 16> project_adjectives{
    "ETHYLENE", "AMMONIA", "METHANOL", "CRUDE",  "BIOFUEL", "POLYMER", "SULFUR",   "HYDROGEN",
    "AROMATIC", "OLEFIN",  "NITRIC",   "ACETIC", "CAUSTIC", "PROPANE", "SYNTHGAS", "UREA"};
inline constexpr std::array<std::string_view, 16> project_nouns{
    "PLANT", "UPGRADE",  "REVAMP", "STUDY", "TRAIN",    "UNIT",   "EXPANSION",    "PILOT",
    "LOOP",  "RETROFIT", "COLUMN", "FEED",  "RECOVERY", "DESIGN", "DEBOTTLENECK", "CASE"};

}  // namespace zacc::acct::synthetic

#endif
