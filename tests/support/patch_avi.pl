#!/usr/bin/env perl
# Patches of an AVI file's headers and index for the refusal tests (make_peer_media.sh).
#   length FROM TO FRAMES        the main header's, the video stream header's and OpenDML's frame count
#   rate FROM TO RATE SCALE      the first video stream header's dwRate and dwScale
#   index-past-end FROM TO K N   the 'idx1' entries of K chunks ('d' pictures, 'w' sound) from the
#                                Nth on pointing past the end of the file
#   unknown-sound FROM TO        the sound stream's format tag replaced by 0x1234
# Each chunk is found by the first occurrence of its tag; a patch that finds nothing to change
# fails, so a recipe cannot pass with an unchanged copy.
use strict;
use warnings;

my ($op, $from, $to, @args) = @ARGV;
die "usage: $0 OP FROM TO ARGS...\n" unless defined $to;
open(my $in, '<:raw', $from) or die "$from: $!\n";
my $bytes = do { local $/; <$in> };
close $in;

sub body_of {  # the offset of the body of the first chunk tagged $tag, or -1
    my ($tag) = @_;
    my $at = index($bytes, $tag);
    return $at < 0 ? -1 : $at + 8;
}
sub stream_header {  # the body of the first 'strh' of stream type $type ("vids", "auds"), or -1
    my ($type) = @_;
    pos($bytes) = 0;
    return $bytes =~ /strh.{4}\Q$type\E/gs ? pos($bytes) - 4 : -1;
}
sub put32 { my ($at, $value) = @_; substr($bytes, $at, 4) = pack('V', $value); }
sub need { my ($ok, $what) = @_; die "patch_avi: $from has no $what\n" unless $ok; }

if ($op eq 'length') {
    my $avih = body_of('avih');
    my $vids = stream_header('vids');
    need($avih >= 0 && $vids >= 0, "main or video stream header");
    put32($avih + 16, $args[0]);
    put32($vids + 32, $args[0]);
    my $dmlh = body_of('dmlh');
    put32($dmlh, $args[0]) if $dmlh >= 0;
} elsif ($op eq 'rate') {
    my $vids = stream_header('vids');
    need($vids >= 0, "video stream header");
    put32($vids + 20, $args[1]);
    put32($vids + 24, $args[0]);
} elsif ($op eq 'index-past-end') {
    my ($kind, $first) = @args;
    my $idx1 = body_of('idx1');
    need($idx1 >= 0, "idx1");
    my $size = unpack('V', substr($bytes, $idx1 - 4, 4));
    my $seen = 0;
    for (my $at = $idx1; $at + 16 <= $idx1 + $size && $at + 16 <= length($bytes); $at += 16) {
        next unless substr($bytes, $at + 2, 1) eq $kind;  # '00dc', '01wb'
        put32($at + 8, length($bytes) + 1000000) if $seen++ >= $first;
    }
    need($seen > $first, "more than $first '$kind' index entries");
} elsif ($op eq 'unknown-sound') {
    my $auds = stream_header('auds');
    need($auds >= 0, "sound stream header");
    my $strf = index($bytes, 'strf', $auds);
    need($strf >= 0 && $strf < $auds + 4096, "sound format");
    substr($bytes, $strf + 8, 2) = "\x34\x12";
} else {
    die "patch_avi: unknown patch $op\n";
}
open(my $out, '>:raw', $to) or die "$to: $!\n";
print $out $bytes;
close $out or die "$to: $!\n";
