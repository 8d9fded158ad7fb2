# Shorthands for developers; a new machine needs only ./run.sh and ./test.sh.
.PHONY: run test clean

run:
	./run.sh

test:
	./test.sh

clean:
	rm -rf build build-asan
