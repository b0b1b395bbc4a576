! Fortran bindings of the accounting-report library (libzacc) and of the
! host services it works with (libkvdms: units and shared records; libzever:
! the version service).
!
! The library's entries take every argument by reference, as Fortran passes
! it. The kvdms routines take unit numbers by value and texts as C strings:
! append C_NULL_CHAR to every text passed to them.
!
! Word numbers of the shared records count from 0 here, as the library
! documents them: ACRCOM(ACR_PAGE_LENGTH) is word 10.
module zacc_interfaces
  use, intrinsic :: iso_c_binding, only: c_char, c_int, c_int16_t, c_int32_t, c_int64_t
  implicit none

  ! ZACC_ACRCOM, exported by libzacc: the channel numbers and the page
  ! length, filled by the host before every call of ZACC_ACTRPT.
  integer(c_int64_t) :: ACRCOM(0:11)
  common /ACRCOM/ ACRCOM
  bind(c, name="ZACC_ACRCOM") :: /ACRCOM/

  integer, parameter :: ACR_ACCOUNTING_UNIT = 0
  integer, parameter :: ACR_DIAGNOSTIC_UNIT = 1
  integer, parameter :: ACR_SUMMARY_UNIT = 2
  integer, parameter :: ACR_DETAIL_UNIT = 3
  integer, parameter :: ACR_PROGRESS_UNIT = 8
  integer, parameter :: ACR_PAGE_LENGTH = 10

  ! DMS_TINFO, the installation record of libkvdms: the text words that the
  ! report headers print. The library also stores a word of every record it
  ! reads into word 223.
  integer(c_int64_t) :: TINFO(0:255)
  common /TINFO/ TINFO
  bind(c, name="DMS_TINFO") :: /TINFO/

  integer, parameter :: TINFO_PLATFORM = 19  ! 2 text words
  integer, parameter :: TINFO_VERSION = 21   ! 2 text words
  integer, parameter :: TINFO_SITE_ID = 23   ! 4 text words

  ! An identifier name is 8 text words of 4 characters each.
  integer, parameter :: NAME_WORDS_PER_ID = 8
  integer(c_int64_t), parameter :: NAME_CHARS_PER_ID = 32

  interface
    ! Writes all reports for the identifiers of one kind over one period.
    ! Dates are month, day, year; UNUSED is never read.
    subroutine ZACC_ACTRPT(id_kind, id_names, id_order, name_words, id_count, file_first, &
                           file_last, report_from, report_to, unused, id_selected) &
        bind(c, name="ZACC_ACTRPT")
      import :: c_int16_t, c_int64_t
      integer(c_int64_t), intent(in) :: id_kind
      integer(c_int64_t), intent(in) :: id_names(8, *)
      integer(c_int16_t), intent(in) :: id_order(*)
      integer(c_int64_t), intent(in) :: name_words
      integer(c_int64_t), intent(in) :: id_count
      integer(c_int64_t), intent(in) :: file_first(3), file_last(3)
      integer(c_int64_t), intent(in) :: report_from(3), report_to(3)
      integer(c_int64_t), intent(in) :: unused
      integer(c_int64_t), intent(in) :: id_selected(*)
    end subroutine ZACC_ACTRPT

    ! The site identifier (4 text words) and product version (2 text words)
    ! as the report headers print them.
    subroutine ZACC_ACCSIT(site, version) bind(c, name="ZACC_ACCSIT")
      import :: c_int64_t
      integer(c_int64_t), intent(out) :: site(4), version(2)
    end subroutine ZACC_ACCSIT

    ! Opens an accounting file read-only on UNIT; 0 = ok.
    function kvdms_open_accounting(unit, path) result(status) bind(c, name="kvdms_open_accounting")
      import :: c_char, c_int, c_int32_t
      integer(c_int32_t), value :: unit
      character(kind=c_char), intent(in) :: path(*)
      integer(c_int) :: status
    end function kvdms_open_accounting

    ! Creates or truncates a report file on UNIT; 0 = ok.
    function kvdms_open_report(unit, path) result(status) bind(c, name="kvdms_open_report")
      import :: c_char, c_int, c_int32_t
      integer(c_int32_t), value :: unit
      character(kind=c_char), intent(in) :: path(*)
      integer(c_int) :: status
    end function kvdms_open_report

    ! Flushes and closes UNIT; non-zero when anything on it failed (a write
    ! error, a damaged accounting file).
    function kvdms_close(unit) result(status) bind(c, name="kvdms_close")
      import :: c_int, c_int32_t
      integer(c_int32_t), value :: unit
      integer(c_int) :: status
    end function kvdms_close

    ! Sets the installation's site identifier, which ZACC_ACCSIT reports.
    subroutine kvdms_set_site_id(site) bind(c, name="kvdms_set_site_id")
      import :: c_char
      character(kind=c_char), intent(in) :: site(*)
    end subroutine kvdms_set_site_id

    ! Converts a C string into N characters of text words, blank-padded.
    subroutine s2hol(text, words, n) bind(c, name="s2hol")
      import :: c_char, c_int64_t
      character(kind=c_char), intent(in) :: text(*)
      integer(c_int64_t), intent(out) :: words(*)
      integer(c_int64_t), intent(in) :: n
    end subroutine s2hol
  end interface
end module zacc_interfaces
