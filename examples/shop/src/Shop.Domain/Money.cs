using System;

namespace Shop.Domain
{
    public readonly record struct Money(decimal Amount, string Currency)
    {
        public static Money Zero(string currency) => new Money(0m, currency);

        public Money Add(Money other)
        {
            if (!string.Equals(Currency, other.Currency, StringComparison.Ordinal))
            {
                throw new InvalidOperationException($"Cannot add {other.Currency} to {Currency}.");
            }

            return this with { Amount = Amount + other.Amount };
        }

        public override string ToString() => $"{Amount:0.00} {Currency}";
    }
}
