#!/bin/sh
# Checks the binding's jar for what Android's toolchain and API level 24 need:
#   1. every class file has major version 52 (Java 8), which D8/R8 accept;
#   2. the classes refer to no platform class outside a short list that
#      Android has offered since long before API level 24 (java.lang basics,
#      java.nio.ByteBuffer, java.nio.charset.Charset, and for the typed feeds
#      java.util.List, ArrayList and Collections; all of API level 1). A class added to the
#      binding that needs more must be checked against Android's API levels
#      and then added here;
#   3. the classes of the public API state nullability for Kotlin with
#      org.jetbrains.annotations, kept as invisible (CLASS retention)
#      annotations only: nothing needs the annotation classes at run time.
# Usage: check_bytecode.sh talvo.jar   (JAVAP, JAR: the javap and jar to use)
set -u
jar=${1:?usage: check_bytecode.sh JAR}
javap=${JAVAP:-javap}
allowed='java/lang/Object java/lang/String java/lang/System java/lang/Character
java/lang/RuntimeException java/lang/IllegalArgumentException
java/lang/IndexOutOfBoundsException java/lang/StringBuilder java/nio/ByteBuffer
java/nio/Buffer java/nio/charset/Charset java/lang/Double java/lang/Integer
java/lang/Long java/lang/Math java/util/List java/util/ArrayList java/util/Collections'

classes=$("${JAR:-jar}" tf "$jar") || { echo "FAIL: cannot list $jar"; exit 1; }
classes=$(printf '%s\n' "$classes" | sed -n 's/\.class$//p')
[ -n "$classes" ] || { echo "FAIL: no classes in $jar"; exit 1; }

failed=0
for c in $classes; do
  out=$("$javap" -v -cp "$jar" "$c") || { echo "FAIL: javap $c"; failed=1; continue; }
  major=$(printf '%s\n' "$out" | sed -n 's/^ *major version: *//p')
  if [ "$major" != 52 ]; then
    echo "FAIL: $c has class file major version '$major', expected 52 (Java 8)"
    failed=1
  fi
  refs=$(printf '%s\n' "$out" | sed -n 's/^ *#[0-9]* = Class *#[0-9]* *\/\/ *//p' | sed 's/^"\(.*\)"$/\1/' | sort -u)
  for r in $refs; do
    case "$r" in
      org/halvren/talvo/*) continue ;;
      \[*) continue ;;  # array classes: their element types are listed too
    esac
    ok=0
    for a in $allowed; do [ "$r" = "$a" ] && ok=1; done
    if [ $ok -eq 0 ]; then
      echo "FAIL: $c refers to $r, which is not on the list of classes checked against Android API 24"
      failed=1
    fi
  done
  case "$c" in
    org/halvren/talvo/Talvo|org/halvren/talvo/Feed|org/halvren/talvo/Track|org/halvren/talvo/Transcript|\
    org/halvren/talvo/LiveItem|org/halvren/talvo/RemoteItem|org/halvren/talvo/Value|org/halvren/talvo/Recipient|\
    org/halvren/talvo/AlternateEnclosure|org/halvren/talvo/Person)
      for a in Nullable NotNull; do
        printf '%s\n' "$out" | grep -q "Lorg/jetbrains/annotations/$a;" || {
          echo "FAIL: $c carries no org.jetbrains.annotations.$a"
          failed=1
        }
      done ;;
  esac
  if printf '%s\n' "$out" | grep -q 'RuntimeVisible[A-Za-z]*Annotations'; then
    echo "FAIL: $c has run-time visible annotations"
    failed=1
  fi
  echo "$c: major $major; refers to: $(printf '%s ' $refs)"
done
[ $failed -eq 0 ] && echo "bytecode: ok ($jar)"
exit $failed
