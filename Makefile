# Thin convenience layer over scripts/dev.sh.
.PHONY: run test
run:
	bash scripts/dev.sh run
test:
	bash scripts/dev.sh test
