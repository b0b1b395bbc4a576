! A host program of the accounting-report library, written in Fortran.
!
! It does what every host does before and after ZACC_ACTRPT: opens the
! accounting file and the four reports on kvdms units, tells the library the
! units and the page length (ZACC_ACRCOM), fills the header words of
! DMS_TINFO, builds the identifier list, makes one call and closes the units.
!
! Usage:
!   zacc-fortran-host ACCOUNTING-FILE OUTPUT-DIR KIND NAME-WORDS PAGE-LENGTH
!                     SITE-ID FILE-FIRST FILE-LAST REPORT-FROM REPORT-TO [ID ...]
!
!   KIND         logon, account, project, project-name or user
!   NAME-WORDS   leading words of an identifier compared with the records
!   SITE-ID      the installation's site identifier, or - for none
!   dates        YYYY-MM-DD, or - for none (report period: no period test)
!   ID           the identifiers, in report order; every one is selected;
!                a blank one stands for the records without identifier
!
! OUTPUT-DIR must exist; summary.txt, detail.txt, progress.txt and
! diagnostic.txt are written there. Exit status: 0 reports written, 1 usage
! error, 2 accounting file missing or damaged, 3 a report not written.
!
! The file goes through the preprocessor only to be given the platform name.
program zacc_fortran_host
  use, intrinsic :: iso_c_binding, only: c_int16_t, c_int32_t, c_int64_t, c_null_char
  use, intrinsic :: iso_fortran_env, only: error_unit
  use zacc_interfaces
  implicit none

  ! The channels of this host. Any numbers will do; the library is told
  ! them through ZACC_ACRCOM.
  integer(c_int32_t), parameter :: ACCOUNTING_UNIT = 10
  integer(c_int32_t), parameter :: DIAGNOSTIC_UNIT = 11
  integer(c_int32_t), parameter :: SUMMARY_UNIT = 12
  integer(c_int32_t), parameter :: DETAIL_UNIT = 13
  integer(c_int32_t), parameter :: PROGRESS_UNIT = 14

  ! The platform as the report headers name it, as the build gives it:
  ! gfortran -cpp -DZACC_PLATFORM='"LINUX64"'.
  character(len=*), parameter :: PLATFORM_NAME = ZACC_PLATFORM

  ! Identifier kinds in the library's order (1 to 5) and the width of each
  ! kind's identifier field in text words.
  character(len=12), parameter :: KIND_NAMES(5) = &
      [character(len=12) :: "logon", "account", "project", "project-name", "user"]
  integer, parameter :: KIND_WIDTHS(5) = [6, 2, 2, 8, 5]

  integer, parameter :: FIRST_ID_ARGUMENT = 11
  integer, parameter :: MAX_IDS = huge(0_c_int16_t)

  ! Exit statuses.
  integer, parameter :: USAGE_FAILED = 1, ACCOUNTING_FAILED = 2, OUTPUT_FAILED = 3

  ! The call of ZACC_ACTRPT.
  integer(c_int64_t) :: id_kind, name_words, id_count
  integer(c_int64_t), allocatable :: id_names(:, :), id_selected(:)
  integer(c_int16_t), allocatable :: id_order(:)
  integer(c_int64_t) :: file_first(3), file_last(3), report_from(3), report_to(3)
  integer(c_int64_t), parameter :: UNUSED = 0

  character(len=:), allocatable :: accounting_file, output_dir, site_id
  integer(c_int64_t) :: page_length

  call read_arguments()
  call open_units()
  call fill_shared_records()
  call ZACC_ACTRPT(id_kind, id_names, id_order, name_words, id_count, file_first, file_last, &
                   report_from, report_to, UNUSED, id_selected)
  call close_units()
  ! Leave nothing allocated, so that a leak checker sees a clean end.
  deallocate (id_names, id_order, id_selected, accounting_file, output_dir, site_id)

contains

  subroutine read_arguments()
    integer :: i, width

    if (command_argument_count() < FIRST_ID_ARGUMENT - 1) then
      call fail(USAGE_FAILED, "usage: zacc-fortran-host ACCOUNTING-FILE OUTPUT-DIR KIND " // &
                "NAME-WORDS PAGE-LENGTH SITE-ID FILE-FIRST FILE-LAST REPORT-FROM REPORT-TO [ID ...]")
    end if
    accounting_file = argument(1)
    output_dir = argument(2)
    id_kind = kind_number(argument(3))
    width = KIND_WIDTHS(id_kind)
    name_words = integer_argument(4, "NAME-WORDS")
    if (name_words < 0 .or. name_words > width) then
      call fail(USAGE_FAILED, "NAME-WORDS must be 0 to " // integer_text(int(width, c_int64_t)) // &
                " for " // trim(KIND_NAMES(id_kind)))
    end if
    page_length = integer_argument(5, "PAGE-LENGTH")
    site_id = argument(6)
    file_first = date_argument(7)
    file_last = date_argument(8)
    report_from = date_argument(9)
    report_to = date_argument(10)

    id_count = command_argument_count() - (FIRST_ID_ARGUMENT - 1)
    if (id_count > MAX_IDS) call fail(USAGE_FAILED, "too many identifiers")
    ! At least one row, so that the library never gets an empty array's address.
    allocate (id_names(NAME_WORDS_PER_ID, max(id_count, 1_c_int64_t)))
    allocate (id_order(id_count), id_selected(id_count))
    do i = 1, int(id_count)
      call set_identifier(i, argument(FIRST_ID_ARGUMENT - 1 + i), width)
      id_order(i) = int(i, c_int16_t)
      id_selected(i) = 1
    end do
  end subroutine read_arguments

  ! Row I of the identifier list: the name in text words, blank-padded to
  ! the 8 words of a row. The library lists the records with a blank
  ! identifier under BLANK_NAME, so a blank name asks for those.
  subroutine set_identifier(i, name, width)
    integer, intent(in) :: i, width
    character(len=*), intent(in) :: name
    character(len=*), parameter :: BLANK_NAME = "**BLANK*"

    if (len_trim(name) == 0) then
      call s2hol(BLANK_NAME // c_null_char, id_names(:, i), NAME_CHARS_PER_ID)
      return
    end if
    if (len(name) > 4 * width) then
      call fail(USAGE_FAILED, "identifier """ // name // """ is longer than " // &
                integer_text(4_c_int64_t * width) // " characters")
    end if
    call s2hol(name // c_null_char, id_names(:, i), NAME_CHARS_PER_ID)
  end subroutine set_identifier

  subroutine open_units()
    if (kvdms_open_accounting(ACCOUNTING_UNIT, accounting_file // c_null_char) /= 0) then
      call fail(ACCOUNTING_FAILED, accounting_file // ": cannot open the accounting file")
    end if
    call open_report(SUMMARY_UNIT, "summary.txt")
    call open_report(DETAIL_UNIT, "detail.txt")
    call open_report(PROGRESS_UNIT, "progress.txt")
    call open_report(DIAGNOSTIC_UNIT, "diagnostic.txt")
  end subroutine open_units

  subroutine open_report(unit, file_name)
    integer(c_int32_t), intent(in) :: unit
    character(len=*), intent(in) :: file_name

    if (kvdms_open_report(unit, report_path(file_name) // c_null_char) /= 0) then
      call fail(OUTPUT_FAILED, report_path(file_name) // ": cannot create the report")
    end if
  end subroutine open_report

  ! Units and page length for the library; site, version and platform words
  ! for the report headers.
  subroutine fill_shared_records()
    integer(c_int64_t) :: site_words(4), version_words(2)

    ACRCOM(ACR_ACCOUNTING_UNIT) = ACCOUNTING_UNIT
    ACRCOM(ACR_DIAGNOSTIC_UNIT) = DIAGNOSTIC_UNIT
    ACRCOM(ACR_SUMMARY_UNIT) = SUMMARY_UNIT
    ACRCOM(ACR_DETAIL_UNIT) = DETAIL_UNIT
    ACRCOM(ACR_PROGRESS_UNIT) = PROGRESS_UNIT
    ACRCOM(ACR_PAGE_LENGTH) = page_length

    if (site_id /= "-") call kvdms_set_site_id(site_id // c_null_char)
    call ZACC_ACCSIT(site_words, version_words)
    TINFO(TINFO_SITE_ID:TINFO_SITE_ID + 3) = site_words
    TINFO(TINFO_VERSION:TINFO_VERSION + 1) = version_words
    call s2hol(PLATFORM_NAME // c_null_char, TINFO(TINFO_PLATFORM:TINFO_PLATFORM + 1), 8_c_int64_t)
  end subroutine fill_shared_records

  ! The accounting unit is closed first: a damaged file shows only there,
  ! and the reports of the records before the damage are still complete.
  subroutine close_units()
    logical :: damaged, output_lost

    damaged = kvdms_close(ACCOUNTING_UNIT) /= 0
    output_lost = .false.
    call close_report(SUMMARY_UNIT, "summary.txt", output_lost)
    call close_report(DETAIL_UNIT, "detail.txt", output_lost)
    call close_report(PROGRESS_UNIT, "progress.txt", output_lost)
    call close_report(DIAGNOSTIC_UNIT, "diagnostic.txt", output_lost)
    if (output_lost) call fail(OUTPUT_FAILED, "reports incomplete")
    if (damaged) call fail(ACCOUNTING_FAILED, accounting_file // ": accounting file damaged")
  end subroutine close_units

  subroutine close_report(unit, file_name, output_lost)
    integer(c_int32_t), intent(in) :: unit
    character(len=*), intent(in) :: file_name
    logical, intent(inout) :: output_lost

    if (kvdms_close(unit) /= 0) then
      write (error_unit, '(a)') "zacc-fortran-host: " // report_path(file_name) // &
          ": write failed"
      output_lost = .true.
    end if
  end subroutine close_report

  function report_path(file_name) result(path)
    character(len=*), intent(in) :: file_name
    character(len=:), allocatable :: path

    path = output_dir // "/" // file_name
  end function report_path

  ! ---- Reading the command line --------------------------------------------

  ! Argument I exactly as given, blanks included.
  function argument(i) result(text)
    integer, intent(in) :: i
    character(len=:), allocatable :: text
    integer :: length

    call get_command_argument(i, length=length)
    allocate (character(len=length) :: text)
    if (length > 0) call get_command_argument(i, text)
  end function argument

  function kind_number(name) result(number)
    character(len=*), intent(in) :: name
    integer(c_int64_t) :: number

    do number = 1, size(KIND_NAMES)
      if (name == KIND_NAMES(number)) return
    end do
    call fail(USAGE_FAILED, "unknown KIND """ // name // """")
  end function kind_number

  function integer_argument(i, what) result(value)
    integer, intent(in) :: i
    character(len=*), intent(in) :: what
    integer(c_int64_t) :: value
    character(len=:), allocatable :: text
    integer :: status

    text = argument(i)
    status = 1
    if (len(text) > 0 .and. verify(text, "-0123456789") == 0) then
      read (text, *, iostat=status) value
    end if
    if (status /= 0) call fail(USAGE_FAILED, what // " is not a number: """ // text // """")
  end function integer_argument

  ! Month, day, year of a YYYY-MM-DD date; all zero for "-".
  function date_argument(i) result(date)
    integer, intent(in) :: i
    integer(c_int64_t) :: date(3)
    character(len=:), allocatable :: text
    integer :: year, month, day, status

    text = argument(i)
    date = 0
    if (text == "-") return
    ! Fortran may evaluate both sides of .and., so the length is tested first
    ! on its own.
    status = 1
    if (len(text) == 10) then
      if (text(5:5) == "-" .and. text(8:8) == "-" .and. &
          verify(text(1:4) // text(6:7) // text(9:10), "0123456789") == 0) then
        read (text, '(i4, 1x, i2, 1x, i2)', iostat=status) year, month, day
      end if
    end if
    if (status /= 0) call fail(USAGE_FAILED, "not a YYYY-MM-DD date: """ // text // """")
    date = [integer(c_int64_t) :: month, day, year]
  end function date_argument

  function integer_text(value) result(text)
    integer(c_int64_t), intent(in) :: value
    character(len=:), allocatable :: text
    character(len=20) :: buffer

    write (buffer, '(i0)') value
    text = trim(buffer)
  end function integer_text

  ! Prints one line on standard error and ends the program with STATUS.
  subroutine fail(status, message)
    integer, intent(in) :: status
    character(len=*), intent(in) :: message

    write (error_unit, '(a)') "zacc-fortran-host: " // message
    select case (status)
    case (USAGE_FAILED)
      stop 1
    case (ACCOUNTING_FAILED)
      stop 2
    case default
      stop 3
    end select
  end subroutine fail

end program zacc_fortran_host
