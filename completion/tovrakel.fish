# fish completion for tovrakel: option names where an option may stand, file
# names everywhere else, nothing where an option's value is due.

# True when the word being completed is the value of the option before it. A
# value option takes the next word as its value, whatever that word looks like.
function __tovrakel_value_due
    set -l due 0
    for word in (commandline -opc)[2..-1]
        if test $due = 1
            set due 0
        else if contains -- $word -align -length -min -max -smallfloat -minstrlen
            set due 1
        end
    end
    test $due = 1
end

complete -c tovrakel -n __tovrakel_value_due -x
complete -c tovrakel -n 'not __tovrakel_value_due' -o all -d 'All four sections (the default)'
complete -c tovrakel -n 'not __tovrakel_value_due' -o int -d 'Search for 4-byte integer values'
complete -c tovrakel -n 'not __tovrakel_value_due' -o float -d 'Search for 4-byte float values'
complete -c tovrakel -n 'not __tovrakel_value_due' -o double -d 'Search for 8-byte double values'
complete -c tovrakel -n 'not __tovrakel_value_due' -o string -d 'Search for strings'
complete -c tovrakel -n 'not __tovrakel_value_due' -o swap -d 'Byte-swap numeric values'
complete -c tovrakel -n 'not __tovrakel_value_due' -o align -d 'Read numbers only at multiples of n'
complete -c tovrakel -n 'not __tovrakel_value_due' -o length -d 'Read at most the first m bytes'
complete -c tovrakel -n 'not __tovrakel_value_due' -o min -d 'Report numbers greater than a'
complete -c tovrakel -n 'not __tovrakel_value_due' -o max -d 'Report numbers less than b'
complete -c tovrakel -n 'not __tovrakel_value_due' -o smallfloat -d 'Report reals whose magnitude exceeds s'
complete -c tovrakel -n 'not __tovrakel_value_due' -o minstrlen -d 'Report text runs of at least c bytes'
