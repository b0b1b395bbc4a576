! Writes accounting records the way a Fortran host writes them, to check the
! reader against the compiler's own framing. Usage:
!   write_records SEQUENTIAL_FILE STREAM_FILE
! The first file is unformatted sequential (with record markers); the second
! receives the same items as a plain byte stream, the expected payloads.
! Every value follows from (record seed s, field number f, element i):
!   text word      4 x letter(7s + f + i), then 4 blanks
!   INTEGER(8)     100000 s + 100 f + i
!   REAL(8)        s + f / 4
!   INTEGER(2)     1000 s + i
!   REAL(4)        s + i / 4
module record_values
  implicit none
contains
  subroutine texts(w, s, f)
    character(len=8), intent(out) :: w(:)
    integer, intent(in) :: s, f
    integer :: i
    do i = 1, size(w)
      w(i) = repeat(achar(65 + mod(7*s + f + i, 26)), 4) // '    '
    end do
  end subroutine

  subroutine ints(v, s, f)
    integer(8), intent(out) :: v(:)
    integer, intent(in) :: s, f
    integer :: i
    do i = 1, size(v)
      v(i) = 100000_8*s + 100_8*f + i
    end do
  end subroutine

  real(8) function real_of(s, f)
    integer, intent(in) :: s, f
    real_of = real(s, 8) + real(f, 8) / 4.0_8
  end function
end module

program write_records
  use record_values
  implicit none
  character(len=4096) :: seq_path, raw_path
  character(len=8) :: logon_id(6), account_no(2), project_id(2), date_text(3), time_text(3)
  character(len=8) :: spare_words(2), input_file_name(20), run_id(2), project_name(8)
  character(len=8) :: user_name(5)
  integer(8) :: run_month(1), run_day(1), run_year(1), record_kind(1), edit_flag(1)
  integer(8) :: run_type_code(1), it_ran(1), it_return_code(1), sp_ran(1), sp_return_code(1)
  integer(8) :: spare_integer(1), host_word(1), characteristics(40), extra(66)
  integer(8) :: short_word_1(1), short_word_2(1), short_word_3(1)
  real(8) :: it_cpu_seconds, sp_cpu_seconds, vfru_used, spare_real, short_value
  integer(2) :: resource_usage(100)
  real(4) :: resource_units(100)
  integer :: u, s, i

  call get_command_argument(1, seq_path)
  call get_command_argument(2, raw_path)
  open (10, file=trim(seq_path), form='unformatted', access='sequential', status='replace')
  open (11, file=trim(raw_path), form='unformatted', access='stream', status='replace')

  do u = 10, 11
    ! 1: a full record, 1472 bytes.
    call fill(1)
    if (u == 10) then
      write (10) logon_id, account_no, project_id, run_month, run_day, run_year, record_kind, &
        date_text, time_text, edit_flag, run_type_code, it_ran, it_return_code, it_cpu_seconds, &
        sp_ran, sp_return_code, sp_cpu_seconds, spare_words, spare_integer, input_file_name, &
        run_id, host_word, characteristics, vfru_used, spare_real, project_name, user_name, &
        resource_usage, resource_units
    else
      write (11) logon_id, account_no, project_id, run_month, run_day, run_year, record_kind, &
        date_text, time_text, edit_flag, run_type_code, it_ran, it_return_code, it_cpu_seconds, &
        sp_ran, sp_return_code, sp_cpu_seconds, spare_words, spare_integer, input_file_name, &
        run_id, host_word, characteristics, vfru_used, spare_real, project_name, user_name, &
        resource_usage, resource_units
    end if

    ! 2: a short record, 128 bytes.
    s = 2
    call texts(logon_id, s, 1)
    call ints(short_word_1, s, 2)
    call ints(short_word_2, s, 3)
    call ints(short_word_3, s, 4)
    call texts(date_text, s, 5)
    call texts(time_text, s, 6)
    short_value = real_of(s, 7)
    if (u == 10) then
      write (10) logon_id, short_word_1, short_word_2, short_word_3, date_text, time_text, &
        short_value
    else
      write (11) logon_id, short_word_1, short_word_2, short_word_3, date_text, time_text, &
        short_value
    end if

    ! 3: an empty record.
    if (u == 10) write (10)

    ! 4: a longer record: a full record and 528 bytes more, 2000 in all.
    call fill(4)
    call ints(extra, 4, 30)
    if (u == 10) then
      write (10) logon_id, account_no, project_id, run_month, run_day, run_year, record_kind, &
        date_text, time_text, edit_flag, run_type_code, it_ran, it_return_code, it_cpu_seconds, &
        sp_ran, sp_return_code, sp_cpu_seconds, spare_words, spare_integer, input_file_name, &
        run_id, host_word, characteristics, vfru_used, spare_real, project_name, user_name, &
        resource_usage, resource_units, extra
    else
      write (11) logon_id, account_no, project_id, run_month, run_day, run_year, record_kind, &
        date_text, time_text, edit_flag, run_type_code, it_ran, it_return_code, it_cpu_seconds, &
        sp_ran, sp_return_code, sp_cpu_seconds, spare_words, spare_integer, input_file_name, &
        run_id, host_word, characteristics, vfru_used, spare_real, project_name, user_name, &
        resource_usage, resource_units, extra
    end if

    ! 5: a record of one byte.
    write (u) 'Z'
  end do
  close (10)
  close (11)

contains
  subroutine fill(seed)
    integer, intent(in) :: seed
    s = seed
    call texts(logon_id, s, 1)
    call texts(account_no, s, 2)
    call texts(project_id, s, 3)
    call ints(run_month, s, 4)
    call ints(run_day, s, 5)
    call ints(run_year, s, 6)
    call ints(record_kind, s, 7)
    call texts(date_text, s, 8)
    call texts(time_text, s, 9)
    call ints(edit_flag, s, 10)
    call ints(run_type_code, s, 11)
    call ints(it_ran, s, 12)
    call ints(it_return_code, s, 13)
    it_cpu_seconds = real_of(s, 14)
    call ints(sp_ran, s, 15)
    call ints(sp_return_code, s, 16)
    sp_cpu_seconds = real_of(s, 17)
    call texts(spare_words, s, 18)
    call ints(spare_integer, s, 19)
    call texts(input_file_name, s, 20)
    call texts(run_id, s, 21)
    call ints(host_word, s, 22)
    call ints(characteristics, s, 23)
    vfru_used = real_of(s, 24)
    spare_real = real_of(s, 25)
    call texts(project_name, s, 26)
    call texts(user_name, s, 27)
    do i = 1, 100
      resource_usage(i) = int(1000*s + i, 2)
      resource_units(i) = real(s, 4) + real(i, 4) / 4.0
    end do
  end subroutine
end program
